#pragma once

// How much of a form is saved or restored. The store treats flNone and flPositionOnly alike (the
// form's own values); flFull adds its components. The difference between the first two is the
// application object's: it skips loading a main form created with flNone.
enum TFormLoading { flNone, flPositionOnly, flFull };

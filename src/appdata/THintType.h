#pragma once

// How hints are shown; stored with the global settings by ordinal.
enum THintType { htOff = 0, htTooltips = 1, htStatBar = 2 };

#pragma once

// What the RAM log tells the one view that watches it. The log calls it synchronously, from
// inside the operation that changed the log. The log does not own its observer: an observer
// unregisters itself before it is destroyed.
class ILogObserver {
public:
    virtual ~ILogObserver() = default;

    // Bring the view in line with the log's current lines; the log does not say what changed.
    virtual void Populate() = 0;
    // Make the window that shows the log visible, restored and in front.
    virtual void PopUpWindow() = 0;

protected:
    ILogObserver() = default;
    ILogObserver(const ILogObserver&) = default;
    ILogObserver& operator=(const ILogObserver&) = default;
};

#pragma once

namespace velquist {

// Xlib answers a lost X server by calling exit(), whose static destructors then run while worker
// threads still use what they tear down: a crash instead of an exit. Once installed, a lost X
// server runs the last words given and ends the process with status 1 on the spot.
class XConnectionLoss
{
  public:
    using LastWords = void (*)();
    // Takes over from the handler Qt's X11 platform set when it connected, so call it once the
    // application object exists. Main thread.
    static void endProcessOnLoss(LastWords last);
};

} // namespace velquist

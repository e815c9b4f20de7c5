#pragma once

namespace KeyRepeat
{
/** Asks the window system to report a held key's auto-repeat as further presses only, with
    no release between them, so a held letter key stays one note. On X11 the server otherwise
    sends a release and a press for every repeat, which the framework tells apart from a real
    release only when both arrive together. Once per process; elsewhere it does nothing.
    Message thread. True when the window system agreed. */
bool reportRepeatsAsPressesOnly();
} // namespace KeyRepeat

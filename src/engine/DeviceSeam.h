#pragma once

/* The hosted device seam: the layer that stands in for MIDI hardware when the built plug-in
   runs inside a test host (tests/host) on a machine without MIDI devices.

   A host program that loaded the plug-in's binary fills a table of plain C callbacks (the
   ports it lists, where the bytes sent to an output go, its clock) and attaches it before it
   creates the first instance. From then on every port object of the plug-in in that process
   reaches devices through the table instead of the system: the ports file names the table's
   ports, the engine opens them by name as it opens real ones, and whatever the engine sends
   leaves through send() at the cable's pace. The instrument's answers come back through
   veltmore_device_seam_deliver.

   Only plain C crosses this boundary: the plug-in and the host each carry their own copy of
   JUCE, so no C++ object may pass from one to the other. Strings are UTF-8 and belong to the
   caller; they are read during the call only.

   Without an attached table nothing changes: the plug-in uses the system's MIDI devices. */

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define VELTMORE_DEVICE_SEAM_VERSION 1

    /** Called by the host once per port while the plug-in lists ports; name and identifier are
        read during the call. */
    typedef void (*VeltmoreSeamAddPort) (void* sink, const char* name, const char* identifier);

    /** The host's side of the seam. Every callback may be called from any thread: the message
        thread (ports opened, listed, the device watch), the audio thread (the clock) and the send
        queue's own thread (send, the clock, waitUntil); the host guards its state. */
    typedef struct VeltmoreDeviceSeam
    {
        /** VELTMORE_DEVICE_SEAM_VERSION. */
        int version;
        /** Handed back to every callback. */
        void* context;
        /** Lists the ports of one direction (outputs 0: the inputs the plug-in may open, the
            instrument's side that sends; 1: the outputs it may send to), calling add once per
            port. Required. */
        void (*listPorts) (void* context, int outputs, VeltmoreSeamAddPort add, void* sink);
        /** One whole message for the output with that identifier, due at dueMs on the seam's
            clock. Called in the order the cable carries the messages. Required. */
        void (*send) (void* context, const char* outputIdentifier, const uint8_t* bytes, int size, double dueMs);
        /** The clock in milliseconds; the host may hold it still and move it by hand. Required. */
        double (*now) (void* context);
        /** Returns once the clock reads ms: a held clock is moved there, a running one slept on.
            Null: the plug-in sleeps until now() reads ms (never with a held clock). */
        void (*waitUntil) (void* context, double ms);
        /** How long before its due time a message is handed to send(). Negative: every message is
            handed over as soon as it is queued, with the time the cable is free for it (nothing
            waits in the plug-in, no serving needed). Otherwise the plug-in's send queue holds what
            is not yet due, as it does for the system's outputs (40 ms), and hands it over when its
            own thread wakes or when the host serves the outputs (veltmore_device_seam_serve). */
        double handOverLeadMs;
    } VeltmoreDeviceSeam;

    /* The exported entry points, found by name with dlsym on the plug-in's binary. Call them on
       the host's message thread, except deliver and serve, which may come from any thread. */

    /** Attaches the table (copied). Returns 1, or 0 when it is refused: a wrong version, a missing
        required callback, a table already attached, or an instance of the plug-in alive (its ports
        were opened on the system's devices). */
    typedef int (*VeltmoreSeamAttachFn) (const VeltmoreDeviceSeam* seam);
    /** Hands the bytes that arrived from the instrument on the input with that identifier to every
        open port on it, as the system's input thread does: each whole message in the bytes is
        handed over in order (a system-exclusive message only when it ends in F7; real-time bytes
        inside one go out as messages of their own); stray data bytes and unfinished messages are
        dropped. Returns how many messages were handed over, or -1 when no table is attached or no
        port is open on that identifier. */
    typedef int (*VeltmoreSeamDeliverFn) (const char* inputIdentifier, const uint8_t* bytes, int size);
    /** Serves every open output now at the seam's clock: hands send() what is due. Returns when
        something is due next (ms on the seam's clock), or a negative value when nothing waits. */
    typedef double (*VeltmoreSeamServeFn) (void);
    /** Detaches the table: the system's devices again. Returns 1 (also when none was attached), or
        0 while an instance is alive or a port of the table is still open; try again after the
        message thread ran (the last instance closes its devices there). */
    typedef int (*VeltmoreSeamDetachFn) (void);

#define VELTMORE_SEAM_ATTACH_NAME "veltmore_device_seam_attach"
#define VELTMORE_SEAM_DELIVER_NAME "veltmore_device_seam_deliver"
#define VELTMORE_SEAM_SERVE_NAME "veltmore_device_seam_serve"
#define VELTMORE_SEAM_DETACH_NAME "veltmore_device_seam_detach"

#if defined(VELTMORE_DEVICE_SEAM_EXPORTS)
#if defined(_WIN32)
#define VELTMORE_SEAM_API __declspec(dllexport)
#else
#define VELTMORE_SEAM_API __attribute__ ((visibility ("default")))
#endif
    VELTMORE_SEAM_API int veltmore_device_seam_attach (const VeltmoreDeviceSeam* seam);
    VELTMORE_SEAM_API int veltmore_device_seam_deliver (const char* inputIdentifier, const uint8_t* bytes, int size);
    VELTMORE_SEAM_API double veltmore_device_seam_serve (void);
    VELTMORE_SEAM_API int veltmore_device_seam_detach (void);
#endif

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <functional>

namespace DeviceSeam
{
/** Work that an instance's own threads and timers do by themselves in real time (the host
    MIDI's hand-over to the send queue, the program throttle's flush) and that a test host
    serving the outputs by hand on a held clock wants done at once: every object of this kind
    alive is run by veltmore_device_seam_serve before the queues are served. Registered for its
    lifetime; once its destructor returned its work is not called any more. */
class ServedWork
{
public:
    explicit ServedWork (std::function<void()> work);
    ~ServedWork();
    ServedWork (const ServedWork&) = delete;
    ServedWork& operator= (const ServedWork&) = delete;

private:
    std::function<void()> work;
    friend struct ServedWorks;
};
} // namespace DeviceSeam
#endif

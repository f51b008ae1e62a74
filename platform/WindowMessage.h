// WindowMessage: the record that a grid's window procedure receives for every event.
//
// Number, 32-bit first and second parameter and a result, as a window message carries them. A turn of
// the mouse wheel arrives as WindowMessage::MouseWheel with the signed wheel distance (120 per notch,
// negative towards the user) in the high 16 bits of the first parameter and the pointer's screen
// position in the second (x in the low 16 bits, y in the high). Every other event arrives as
// forEvent(its QEvent type) with both parameters 0; `event` and `target` let the grid's own procedure
// handle it as it normally would.
#pragma once

#include <QtGlobal>

#include <functional>

class QEvent;
class QObject;

struct WindowMessage {
    static constexpr quint32 MouseWheel = 0x020A;
    static constexpr quint32 EventBase = 0x8000;
    static constexpr quint32 forEvent(int eventType) { return EventBase + quint32(eventType); }

    quint32 msg = 0;
    quint32 wParam = 0;
    quint32 lParam = 0;
    qint64 result = 0;

    QEvent *event = nullptr;   // the Qt event behind the message
    QObject *target = nullptr; // the object it was sent to (the grid or its viewport)

    // The signed wheel distance carried in the high 16 bits of wParam.
    qint16 wheelDelta() const { return static_cast<qint16>(static_cast<quint16>(wParam >> 16)); }
};

using WindowProcedure = std::function<void(WindowMessage &)>;

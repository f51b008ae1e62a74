// WindowMessage: the record that a grid's window procedure receives for every event.
//
// Number, 32-bit first and second parameter and a result, as a window message carries them. The mouse
// wheel arrives as WindowMessage::MouseWheel with the signed wheel distance (120 per notch, negative
// towards the user) in the high 16 bits of the first parameter. Every other event arrives under its own
// number; `event` and `target` let the grid's own procedure handle it as it normally would.
#pragma once

#include <QtGlobal>

#include <functional>

class QEvent;
class QObject;

struct WindowMessage {
    static constexpr quint32 MouseWheel = 0x020A;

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

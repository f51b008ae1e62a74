// MessageRecorder: records the program's message boxes instead of showing them, and answers them.
#pragma once

#include "Messages.h"

#include <QList>

class MessageRecorder final {
public:
    explicit MessageRecorder(bool answer = true) : m_answer(answer)
    {
        Messages::setPresenter([this](const Messages::Box &box) {
            boxes.append(box);
            return m_answer;
        });
    }
    ~MessageRecorder() { Messages::setPresenter({}); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void setAnswer(bool answer) { m_answer = answer; }
    QStringList texts() const
    {
        QStringList list;
        for (const Messages::Box &box : boxes)
            list.append(box.text);
        return list;
    }

    QList<Messages::Box> boxes;

private:
    bool m_answer;
};

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A device of our own writing on a real pseudo-terminal: it answers each request it hears
// with the bytes a test gave for it, whatever our simulator would say. A test builds those
// replies from the protocol's rule, so a misreading shared by decoder and simulator shows.
class ScriptedPeer
{
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    bool start();
    QString portPath() const;

    // Answers `reply` to every request equal to `request`; a later rule for the same
    // request replaces the earlier one. A request with no rule is not answered.
    void answer(const QByteArray &request, const QByteArray &reply);
    // Answers any request with `reply`.
    void answerAll(const QByteArray &reply);
    // The requests heard so far, whole frames as they came.
    QList<QByteArray> heard() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

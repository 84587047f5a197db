#pragma once
#include "sim/simline.h"

#include <memory>

namespace vlm::sim {

// A pseudo-terminal served from its master side: the program opens the slave (or a
// symbolic link to it) like any serial port, and the rate the program sets there is the
// line's. Only where there are pseudo-terminals (not on Windows).
class PtyLine final : public SimLine
{
public:
    // A new pseudo-terminal, raw 8N1. With a link path, that path becomes a symbolic link
    // to the slave; an existing link is replaced, any other file there is left alone and
    // nothing opens (nullptr).
    static std::unique_ptr<PtyLine> open(const QString &linkPath);
    ~PtyLine() override;

    int wait(bool watchLine, bool wantWrite, qint64 timeoutNs) override;
    qint64 read(char *buf, qint64 size) override;
    qint64 write(const char *data, qint64 size) override;
    int baud() const override;
    void wake() override;
    QString path() const override { return m_link.isEmpty() ? m_slave : m_link; }

    QString slavePath() const { return m_slave; }

private:
    PtyLine() = default;
    int m_master = -1;
    int m_slaveKeep = -1;  // without an open slave the master reads EIO
    int m_wake[2] = {-1, -1};
    QString m_slave;
    QString m_link;
};

// Removes the link if it still points at this slave: another bus (or a later run of the
// program) may have taken it over.
void removeLinkTo(const QString &link, const QString &slave);

}  // namespace vlm::sim

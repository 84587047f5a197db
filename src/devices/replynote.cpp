/*
 * Wraps a reply matcher so a reply it rejects yields a note showing its first headerBytes bytes in
 * hex; an accepted reply yields empty text.
 */
#include "devices/replynote.h"

#include <QCoreApplication>

namespace vlm {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(ReplyNote)
};
}  // namespace

std::function<QString(const QByteArray &reply)> headerRemark(ReplyMatch usual, int headerBytes)
{
    return [usual = std::move(usual), headerBytes](const QByteArray &reply) {
        if (usual(reply))
            return QString();
        return Tr::tr("帧头与预期不同：") + QString::fromLatin1(reply.left(headerBytes).toHex(' '));
    };
}

}  // namespace vlm

#include "devices/safefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace vlm {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(Files)
};
}  // namespace

bool mayWriteFile(const QString &path)
{
    // A dangling link is a new name: the save creates its target, as QSaveFile does.
    const QFileInfo info(path);
    return !path.isEmpty() && (!info.exists() || info.isFile());
}

bool mayReadFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString notRegularFileText() { return Tr::tr("不是普通文件"); }

bool saveFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!mayWriteFile(path)) {
        if (error)
            *error = notRegularFileText();
        return false;
    }
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

}  // namespace vlm

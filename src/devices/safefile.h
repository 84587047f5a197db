#pragma once
#include <QByteArray>
#include <QString>

// Whether a path is a file we may write or read. A save goes through QSaveFile, which
// writes beside the target and renames over it: aimed at a device node, /dev/null or a
// FIFO it would replace that with a regular file and report success. Opening a FIFO to
// read blocks until a writer comes, and a device never ends. Both are refused at once.
namespace vlm {

// A regular file (also behind a link) or a name not taken yet.
bool mayWriteFile(const QString &path);
// A regular file (also behind a link).
bool mayReadFile(const QString &path);

// Writes `bytes` to `path` in one piece: false, and whatever was there left as it was,
// when the path may not be written or the write fails; `error` then says why.
bool saveFileBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The reason a path may not be written or read: "不是普通文件".
QString notRegularFileText();

}  // namespace vlm

#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QWidget;

namespace vlm {

// Comma-separated text as spreadsheet programs read it: UTF-8 with a byte-order mark (so
// the Chinese headings come out right), CRLF line ends, a field quoted when it holds a
// comma, a quote or a line break, and its quotes doubled; a number without the blanks that
// line it up on the screen.
QString csvField(const QString &text);
QByteArray csvDocument(const QList<QStringList> &rows);

// Writes the rows to `path` in one piece (a failed write leaves any earlier file as it
// was); on failure `error` says why.
bool writeCsv(const QString &path, const QList<QStringList> &rows, QString *error = nullptr);

// What a table or tree shows: the column headings, then every row (a tree's children
// after their parent).
QList<QStringList> viewRows(const QAbstractItemView *view);

// Asks where to save the rows, writes them and reports a failure to the user.
void exportCsv(QWidget *parent, const QList<QStringList> &rows, const QString &proposedName);

// Gives a table or tree the context menu entry "导出CSV" (once per view).
void installCsvExport(QAbstractItemView *view);
// The same for every table and tree of a window (not the lists of its combo boxes).
void installCsvExports(QWidget *window);

}  // namespace vlm

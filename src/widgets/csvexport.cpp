/*
 * Turns rows of strings, either given directly or read from a table or tree model, into CSV bytes
 * and writes them through saveFileBytes. The export path asks Prompt for a file name built from
 * the window title, then writes the file and reports any failure. installCsvExport() hangs an
 * action on a view that runs viewRows() and exportCsv() on demand, and installCsvExports() does
 * this for a whole window.
 */
#include "widgets/csvexport.h"

#include "widgets/prompt.h"

#include "devices/safefile.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeView>

namespace vlm {

namespace {
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(CsvExport)
};
}  // namespace

QString csvField(const QString &text)
{
    // A number padded for the screen (" 1.5") would be read as text by a spreadsheet.
    if (const QString bare = text.trimmed(); bare.size() != text.size()) {
        bool number = false;
        bare.toDouble(&number);
        if (number)
            return bare;
    }
    static const QList<QChar> special = {u',', u'"', u'\n', u'\r'};
    bool quote = false;
    for (QChar c : special)
        quote = quote || text.contains(c);
    if (!quote)
        return text;
    QString out = text;
    // Quotes are doubled inside the wrapped field, so a"b, c becomes "a""b, c".
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QByteArray csvDocument(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &f : row)
            fields.append(csvField(f));
        // Every row ends in CRLF, the last one included; no rows at all gives just the byte-order
        // mark.
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool writeCsv(const QString &path, const QList<QStringList> &rows, QString *error)
{
    return saveFileBytes(path, csvDocument(rows), error);
}

namespace {
void appendRows(const QAbstractItemModel *model, const QModelIndex &parent, QList<QStringList> &rows)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(parent); ++c)
            cells.append(model->index(r, c, parent).data().toString());
        rows.append(cells);
        // Children are looked up under each row's first column and written straight after it,
        // depth first, using that level's own column count.
        const QModelIndex first = model->index(r, 0, parent);
        if (model->hasChildren(first))
            appendRows(model, first, rows);
    }
}

bool headerShown(const QAbstractItemView *view)
{
    if (auto *t = qobject_cast<const QTableView *>(view))
        return t->horizontalHeader()->isVisible();
    if (auto *t = qobject_cast<const QTreeView *>(view))
        return !t->isHeaderHidden();
    return false;
}
}  // namespace

QList<QStringList> viewRows(const QAbstractItemView *view)
{
    QList<QStringList> rows;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return rows;
    if (headerShown(view)) {
        QStringList headings;
        for (int c = 0; c < model->columnCount(); ++c)
            headings.append(model->headerData(c, Qt::Horizontal).toString().trimmed());
        rows.append(headings);
    }
    appendRows(model, {}, rows);
    return rows;
}

void exportCsv(QWidget *parent, const QList<QStringList> &rows, const QString &proposedName)
{
    // A window title makes the proposed name: without brackets or what a file name cannot hold.
    QString name = proposedName;
    name.remove(u'【').remove(u'】');
    // Each run of forbidden characters or whitespace becomes one underscore, so "a / b" gives
    // "a_b".
    name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|\s]+)")), QStringLiteral("_"));
    const QString path = Prompt::instance().saveFileName(parent, FileKind::Csv, Tr::tr("导出CSV"),
                                                         Tr::tr("CSV文件 (*.csv)"), name + QStringLiteral(".csv"));
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!writeCsv(path, rows, &error))
        showMessage(parent, Tr::tr("无法保存文件 %1：%2").arg(path, error));
}

void installCsvExport(QAbstractItemView *view)
{
    // The property marks a view that already has the action, so a second call adds no duplicate
    // menu entry.
    if (view->property("csvExport").toBool())
        return;
    view->setProperty("csvExport", true);
    auto *action = new QAction(Tr::tr("导出CSV"), view);
    action->setObjectName(QStringLiteral("exportCsv"));
    QObject::connect(action, &QAction::triggered, view, [view] {
        QWidget *window = view->window();
        exportCsv(window, viewRows(view), window->windowTitle());
    });
    view->addAction(action);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace vlm

namespace vlm {

void installCsvExports(QWidget *window)
{
    // A view that is neither a table nor a tree is skipped, as is one whose top-level window is a
    // different one, such as a popup list.
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
        if ((qobject_cast<QTableView *>(view) || qobject_cast<QTreeView *>(view)) && view->window() == window)
            installCsvExport(view);
}

}  // namespace vlm

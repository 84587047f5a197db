// The English interface: every window built under the English translation, no Chinese left
// in its captions and no caption cut short by a layout sized for Chinese; the messages of a
// failing operation in English; no text that asked for a translation and found none.
#include "app/aboutdlg.h"
#include "app/language.h"
#include "app/maindlg.h"
#include "app/testapp.h"
#include "link/line.h"
#include "panels/aircon/vr90dlg.h"
#include "panels/battery/curvedlg.h"
#include "panels/battery/multiunitdlg.h"
#include "panels/panelentries.h"
#include "panels/temperature/pt100caldlg.h"
#include "panels/tools/busscandlg.h"
#include "panels/tools/trafficmonitor.h"
#include "sim/vr90sim.h"
#include "support/paneldriver.h"
#include "support/promptrecorder.h"
#include "support/simfixture.h"
#include "widgets/busydlg.h"
#include "widgets/passworddlg.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>

#include <functional>
#include <memory>

using vlm::sim::FaultKind;
using vlm::sim::Vr90Device;

namespace {

// True when the text holds a character from the CJK symbols and punctuation block, CJK Extension
// A, the unified ideographs or the half- and full-width forms. One full-width bracket in an
// otherwise English caption is enough.
bool hasCjk(const QString &text)
{
    // Static, so the pattern is compiled once for the many captions each window hands it.
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// Asked last, after the English translation: whatever reaches it with Chinese in it was
// marked with one context and looked up with another, or not marked at all.
class MissedTexts : public QTranslator
{
public:
    // Qt asks translators starting from the most recently installed. Installed before the English
    // translation, this one only sees texts the English one did not answer. Returning an empty
    // string reports no translation, so Qt goes on showing the source text; the test only records
    // it. Sources without Chinese are ignored, since an English source needs no translation.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        const QString text = QString::fromUtf8(source);
        if (hasCjk(text))
            missed.insert(QStringLiteral("%1: %2").arg(QString::fromUtf8(context), text));
        return {};
    }
    // Answers non-empty although it loads no file, unlike a default QTranslator with nothing
    // loaded.
    bool isEmpty() const override { return false; }
    // Mutable because translate is const. Filled over the whole run and read once, in
    // cleanupTestCase.
    mutable QSet<QString> missed;
};

// The language's own entry reads the same in both languages, so that either reader finds it.
bool exempt(const QString &text)
{
    // Compared whole: only these exact captions pass, and any longer text containing them is still
    // reported.
    return text == QStringLiteral("语言 / Language") || text == QStringLiteral("中文");
}

// Rich-text labels are reduced to their visible text. Tags then neither widen the measured caption
// nor hide Chinese inside markup.
QString plain(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

// Returns the width of the longest line, since a multi-line caption needs only as much room as its
// widest line. Lines of 40 and 90 px give 90; empty text gives 0.
int widest(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

// Where a window speaks Chinese or cuts a caption: one line each, naming the widget.
class Inspection
{
public:
    QStringList problems;

    // Checks the title, then every descendant widget, every descendant menu and the menu bar's
    // drop-downs. Problems accumulate across calls, so one Inspection may cover several windows.
    void window(QWidget *w)
    {
        say(w, w->windowTitle(), QStringLiteral("title"));
        for (QWidget *c : w->findChildren<QWidget *>())
            widget(c);
        for (QMenu *m : w->findChildren<QMenu *>())
            menu(m);
        if (auto *bar = w->findChild<QMenuBar *>())
            for (QAction *a : bar->actions()) {
                say(bar, a->text(), QStringLiteral("menu"));
                // A drop-down that does not fit is pushed behind the bar's overflow arrow.
                const QRect at = bar->actionGeometry(a);
                // An empty geometry means the bar did not lay the drop-down out at all. A right
                // edge at or past the bar's width means it runs off the end.
                if (at.isEmpty() || at.right() >= bar->width())
                    problems << QStringLiteral("menu %1 off the menu bar (%2 px wide)").arg(a->text()).arg(bar->width());
            }
    }

private:
    static QString name(const QWidget *w)
    {
        // Names the widget by class, object name and the window it sits in. The window's title is
        // used when the window has no object name, so each line can be traced to its dialog.
        const QWidget *window = w->window();
        return QStringLiteral("%1 %2 in %3")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                 window->objectName().isEmpty() ? window->windowTitle() : window->objectName());
    }
    void say(const QWidget *w, const QString &text, const QString &what)
    {
        // Only records a line. Nothing stops the inspection, so one run lists every problem in the
        // window.
        if (hasCjk(text) && !exempt(text))
            problems << QStringLiteral("Chinese %1 of %2: %3").arg(what, name(w), text);
    }
    void fit(const QWidget *w, const QString &text, int needed, int room)
    {
        // Hidden widgets and empty captions are skipped, since a hidden widget's size is not one a
        // user sees. A label needing 120 px in 100 px is reported as "needs 120 px, has 100".
        if (w->isVisible() && !text.isEmpty() && needed > room)
            problems << QStringLiteral("clipped %1: '%2' needs %3 px, has %4").arg(name(w), text).arg(needed).arg(room);
    }

    void menu(QMenu *m)
    {
        say(m, m->title(), QStringLiteral("menu title"));
        for (QAction *a : m->actions())
            say(m, a->text(), QStringLiteral("menu entry"));
    }

    // Every widget's tool tip is checked whatever its kind. The chain below then picks one caption
    // check by class, first match winning, so a QLabel is never also treated as a button.
    void widget(QWidget *c)
    {
        say(c, c->toolTip(), QStringLiteral("tool tip"));
        if (auto *e = qobject_cast<QLineEdit *>(c))
            say(e, e->placeholderText(), QStringLiteral("placeholder"));
        if (auto *spin = qobject_cast<QSpinBox *>(c))
            say(spin, spin->prefix() + spin->suffix() + spin->specialValueText(), QStringLiteral("spin box text"));
        if (auto *l = qobject_cast<QLabel *>(c)) {
            const QString text = plain(l->text());
            say(l, text, QStringLiteral("label"));
            // Word-wrapped labels grow downward instead of being cut, so only single-line ones are
            // measured.
            if (!l->wordWrap()) {
                // A negative indent means the style's default and is counted as none. A margin of
                // 3 with indent -1 takes 6 px from the contents width.
                const int margins = 2 * l->margin() + qMax(l->indent(), 0);
                fit(l, text, widest(l->fontMetrics(), text), l->contentsRect().width() - margins);
            }
        } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
            button(b);
        } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
            say(g, g->title(), QStringLiteral("group title"));
            // minimumSizeHint covers the title plus frame and any check box, so a group narrower
            // than its hint cuts its title.
            fit(g, g->title(), g->minimumSizeHint().width(), g->width());
        } else if (auto *t = qobject_cast<QTabBar *>(c)) {
            for (int i = 0; i < t->count(); ++i) {
                say(t, t->tabText(i), QStringLiteral("tab"));
                // Each tab is measured against its own rectangle, so a tab bar that elides text
                // cannot hide a cut caption.
                fit(t, t->tabText(i), t->fontMetrics().horizontalAdvance(t->tabText(i)), t->tabRect(i).width());
            }
        } else if (auto *h = qobject_cast<QHeaderView *>(c)) {
            header(h);
        } else if (auto *t = qobject_cast<QTableWidget *>(c)) {
            cells(t);
        } else if (auto *box = qobject_cast<QComboBox *>(c)) {
            // The port list holds the machine's device names: data, not captions.
            if (box->objectName() == QLatin1String("1000"))
                return;
            // Every entry is checked for Chinese, but only the current text, the one shown, is
            // measured against the edit field the style leaves beside the arrow.
            for (int i = 0; i < box->count(); ++i)
                say(box, box->itemText(i), QStringLiteral("list entry"));
            QStyleOptionComboBox o;
            o.initFrom(box);
            // The edit field's rectangle differs between editable and fixed boxes, so the option
            // has to say which this is.
            o.editable = box->isEditable();
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, box).width();
            fit(box, box->currentText(), box->fontMetrics().horizontalAdvance(box->currentText()), room);
        }
    }

    void button(QAbstractButton *b)
    {
        // The '&' marking a shortcut letter is not drawn, so it is removed before both the check
        // and the measurement.
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        say(b, text, QStringLiteral("button"));
        QStyleOptionButton o;
        o.initFrom(b);
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        // The style's contents rectangle depends on the kind of button. Check and radio boxes lose
        // the indicator's width, and a default push button is described as such because a style
        // may frame it differently. Other button kinds get the Chinese check above but are not
        // measured.
        if (qobject_cast<QCheckBox *>(b))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton *>(b))
            contents = QStyle::SE_RadioButtonContents;
        else if (auto *push = qobject_cast<QPushButton *>(b))
            o.features = push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        else
            return;  // the arrows of spin boxes and the like carry no caption
        // An icon takes its width plus 4 px beside the text, so a 16 px icon adds 20 px.
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        fit(b, text, widest(b->fontMetrics(), text) + icon, b->style()->subElementRect(contents, &o, b).width());
    }

    // A new window's lists hold only captions (names of rows); what a device reports comes later.
    void cells(QTableWidget *t)
    {
        // Each cell loses the focus frame's margin plus one pixel on both sides. A metric of 2
        // leaves the column width minus 6 for text.
        const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col = 0; col < t->columnCount(); ++col)
                if (const QTableWidgetItem *item = t->item(r, col)) {
                    say(t, item->text(), QStringLiteral("list item"));
                    // Hidden columns still have their items checked for Chinese but are not
                    // measured, since they have no width a user sees.
                    if (!t->isColumnHidden(col))
                        fit(t, item->text(), widest(t->fontMetrics(), item->text()), t->columnWidth(col) - margin);
                }
    }

    void header(QHeaderView *h)
    {
        // A header without a model has no captions to check.
        const QAbstractItemModel *m = h->model();
        if (!m)
            return;
        const int n = h->orientation() == Qt::Horizontal ? m->columnCount() : m->rowCount();
        // Row numbers and the like are not captions; only horizontal headers carry names.
        if (h->orientation() != Qt::Horizontal)
            return;
        // The header margin applies on both sides of each section.
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int i = 0; i < n; ++i) {
            const QString text = m->headerData(i, Qt::Horizontal).toString();
            say(h, text, QStringLiteral("column header"));
            // Hidden sections and hidden headers have no width a user sees, so they get only the
            // Chinese check.
            if (!h->isSectionHidden(i) && h->isVisible())
                fit(h, text, widest(h->fontMetrics(), text), h->sectionSize(i) - margin);
        }
    }
};

QStringList inspect(QWidget *w)
{
    // Shown first, because widgets get their real sizes only once laid out on screen.
    // processEvents then lets pending layout and resize events land before widths are read. A
    // window that never appears becomes one problem instead of being measured at meaningless
    // sizes.
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return {QStringLiteral("%1 not shown").arg(w->objectName())};
    QCoreApplication::processEvents();
    Inspection i;
    i.window(w);
    return i.problems;
}

// Every window the program has, by the name a failure reports.
struct Window
{
    QString name;
    std::function<QWidget *()> make;  // owned by the test
};

// Builds factories, not widgets, so each test row creates only its own window. Rows refer to
// windows by position, so every call must produce the same order.
QList<Window> windows()
{
    QList<Window> all;
    all.append({QStringLiteral("main window"), [] { return new CMainDlg; }});
    for (const vlm::PanelEntry &e : vlm::panelEntries())
        if (e.create)
            all.append({e.caption, [e] { return e.create(nullptr); }});
    // A port that does not exist, so the dialogs that take a port can be built without a device.
    const QString port = QStringLiteral("/dev/null-none");
    all.append({QStringLiteral("PT100 calibration"), [port] { return new vlm::CPt100CalDlg(nullptr, port, 9600, 1); }});
    all.append({QStringLiteral("multi-unit"), [port] { return new vlm::CMultiCollectDlg(nullptr, port, 9600); }});
    all.append({QStringLiteral("curves"), [] { return new vlm::CCurveDlg; }});
    all.append({QStringLiteral("traffic monitor"), [] { return new vlm::CTrafficMonitorDlg; }});
    all.append({QStringLiteral("bus scan"), [] { return new vlm::CBusScanDlg; }});
    all.append({QStringLiteral("password"), [] { return new CPasswordDlg; }});
    all.append({QStringLiteral("about"), [] { return new CAboutDlg; }});
    // Adds one row for each busy template in the class's range, inclusive at both ends.
    for (int t = CBusyDlg::kFirstTemplate; t <= CBusyDlg::kLastTemplate; ++t)
        all.append({QStringLiteral("busy %1").arg(t), [t] { return new CBusyDlg(t); }});
    return all;
}

}  // namespace

class TestEnglish : public QObject
{
    Q_OBJECT

    std::unique_ptr<CTestApp> app;
    // A member, so it lives as long as the test object, which installs it by address.
    MissedTexts missed;

private slots:
    void initTestCase()
    {
        // Installed before the English translation is applied. Qt asks the latest translator
        // first, so this one is asked last.
        QCoreApplication::installTranslator(&missed);
        QVERIFY(vlm::applyLanguage(vlm::Language::English));
        QCOMPARE(vlm::activeLanguage(), vlm::Language::English);
        app = std::make_unique<CTestApp>();  // the program's font: widths as a user sees them
    }
    void cleanup()
    {
        // Ends the worker lines a window may have started, waiting up to 5000 ms. Objects queued
        // with deleteLater are then deleted, so the next row starts clean.
        vlm::Line::shutDownAll(5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanupTestCase()
    {
        // Sorted so the failure lists misses in a stable order.
        QStringList all = missed.missed.values();
        all.sort();
        QVERIFY2(all.isEmpty(), qPrintable(QStringLiteral("not translated:\n") + all.join('\n')));
    }

    void windowSpeaksEnglishAndFits_data()
    {
        QTest::addColumn<int>("index");
        const QList<Window> all = windows();
        // The row carries only an index. The test calls windows() again and makes the window at
        // that position.
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void windowSpeaksEnglishAndFits()
    {
        QFETCH(int, index);
        std::unique_ptr<QWidget> w(windows()[index].make());
        // Keeps a close from deleting the window, which the unique_ptr alone owns.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QStringList problems = inspect(w.get());
        // A panel's trend window, from its own button.
        if (auto *trend = w->findChild<QPushButton *>(QStringLiteral("trend"))) {
            // The trend dialog is looked up as a child named trendDlg. A panel with a trend button
            // but no such child is reported as a problem.
            trend->click();
            if (auto *dlg = w->findChild<QDialog *>(QStringLiteral("trendDlg")))
                problems += inspect(dlg);
            else
                problems << QStringLiteral("no trend window");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The texts a menu entry or scan finds panels by come out in English too.
    void menuAndLanguageEntry()
    {
        CMainDlg main;
        // The English caption uses plain square brackets where the Chinese menu uses full-width
        // ones.
        QCOMPARE(main.commandAction(32771)->text(), QStringLiteral("[KX310]"));
        // The picture's own words are English too.
        const QPixmap shown = main.findChild<QLabel *>(QStringLiteral("mainPicture"))->pixmap();
        // Compared as images, so any other picture fails even at the same size.
        QCOMPARE(shown.toImage(), QPixmap(QStringLiteral(":/res/main_en.png")).toImage());
        auto *english = main.findChild<QAction *>(QStringLiteral("lang_en"));
        QVERIFY(english && english->isChecked());
        PromptRecorder prompts;
        // Choosing Chinese while English runs only saves the choice and announces it; the running
        // language stays English.
        main.findChild<QAction *>(QStringLiteral("lang_zh"))->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("The language changes at the next start."));
        QCOMPARE(vlm::savedLanguage(), std::optional{vlm::Language::Chinese});
        // With no explicit language the saved one decides; an explicit language overrides it.
        QCOMPARE(vlm::windowLanguage(std::nullopt), vlm::Language::Chinese);
        QCOMPARE(vlm::windowLanguage(vlm::Language::English), vlm::Language::English);
    }

    // A failing operation's every message, in English: the device refuses, its reply is
    // missing or spoilt, the port is not there.
    void failureMessages_data()
    {
        QTest::addColumn<int>("fault");  // -1: the controller refuses; -2: no such port
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        using D = vlm::CVr90Dlg;
        QTest::newRow("refused setting") << -1 << int(D::SetChangeover) << "Setting failed!";
        QTest::newRow("refused clear") << -1 << int(D::ClearRuntime) << "Clearing failed!";
        QTest::newRow("refused reset") << -1 << int(D::ResetAlarms) << "Reset failed!";
        QTest::newRow("silence") << int(FaultKind::Silence) << int(D::SetMode) << "Read failed!";
        QTest::newRow("wrong check") << int(FaultKind::WrongCheck) << int(D::SetMode) << "Check error!";
        QTest::newRow("no port") << -2 << int(D::ResetAlarms) << "Port not found or in use";
    }
    void failureMessages()
    {
        QFETCH(int, fault);
        QFETCH(int, button);
        QFETCH(QString, message);
        // One simulated VR90 at address 0 and 9600 baud, reached through the fixture's port.
        SimFixture sim({{"vr90", 0, 9600}});
        QVERIFY(sim.ok());
        PromptRecorder prompts;
        auto p = openPanel<vlm::CVr90Dlg>(sim.port());
        PanelDriver d(p.get());
        // The fault is set after the panel has opened, so the panel starts with a working device
        // and only the clicked operation fails.
        if (fault == -1)
            sim.bus.device<Vr90Device>("vr90", 0)->setRefusing(true);
        else if (fault == -2)
            d.typePort(sim.port() + "-missing");
        else
            sim.bus.addFault("vr90", 0, {FaultKind(fault)});
        // Clicks the row's button through the driver and compares the message the prompt was asked
        // to show.
        QCOMPARE(prompts.clickForMessage(d, button), message);
    }
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"

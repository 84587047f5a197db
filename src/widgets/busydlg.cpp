/*
 * Builds fixed-size progress popups from a table of four templates, each giving object ids, the
 * bar's range and the window height. shared() keeps one lazily made instance per template in
 * guarded pointers and frees them all from a Qt post routine when the application object is
 * destroyed. setStep() and restart() drive the bar and its percent label together.
 */
#include "widgets/busydlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

struct BusyTemplate
{
    int id;
    int barId;
    int percentId;
    int maximum;
    int height;  // 210 is a little taller
};

constexpr BusyTemplate kTemplates[] = {
    {207, 1479, 1480, 244, 92},
    {208, 1482, 1481, 549, 92},
    {209, 1483, 1484, 1098, 92},
    {210, 1485, 1486, 122, 102},
};
constexpr int kTemplateCount = int(sizeof kTemplates / sizeof kTemplates[0]);

// Linear search over the table; an unknown id asserts in debug builds and falls back to the first
// template.
const BusyTemplate &templateFor(int id)
{
    for (const BusyTemplate &t : kTemplates) {
        if (t.id == id)
            return t;
    }
    Q_ASSERT_X(false, "CBusyDlg", "unknown template");
    return kTemplates[0];
}

// Indexed by templateId - kFirstTemplate. QPointer turns null if a shared dialog is deleted
// elsewhere, and shared() then makes a new one.
QPointer<CBusyDlg> g_shared[kTemplateCount];
bool g_cleanupAdded = false;

// Widgets must go before the application object does; a post routine runs in its
// destructor while widgets can still be deleted.
void deleteShared()
{
    for (QPointer<CBusyDlg> &dlg : g_shared) {
        delete dlg.data();
        dlg.clear();
    }
    g_cleanupAdded = false;  // post routines run once; a later application adds it again
}

}  // namespace

// An id outside 207..210 is quietly replaced by the first template.
CBusyDlg::CBusyDlg(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(isTemplate(templateId) ? templateId : kFirstTemplate)
{
    const BusyTemplate &t = templateFor(m_templateId);
    setObjectName(QString::number(t.id));
    // A caption bar without caption text.
    setWindowTitle(QStringLiteral(" "));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(202, t.height);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(t.barId));
    m_bar->setRange(0, t.maximum);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(22, 22, 160, 28);

    m_percent = new QLabel(QStringLiteral("1%"), this);
    m_percent->setObjectName(QString::number(t.percentId));
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setGeometry(0, 58, 202, 22);

    m_height = t.height;
    m_stop = new QPushButton(QCoreApplication::translate("CBusyDlg", "停止"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAutoDefault(false);
    // The button sits just below the label, which ends at 80. setStoppable() adds 34 pixels so the
    // button fits: with height 92 it spans 88..116 of a 126-pixel window.
    m_stop->setGeometry(61, t.height - 4, 80, 28);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &CBusyDlg::stopRequested);

    hide();
}

CBusyDlg *CBusyDlg::shared(int templateId)
{
    if (!isTemplate(templateId) || !QCoreApplication::instance())
        return nullptr;
    QPointer<CBusyDlg> &slot = g_shared[templateId - kFirstTemplate];
    if (!slot) {
        if (!g_cleanupAdded) {
            qAddPostRoutine(deleteShared);
            g_cleanupAdded = true;
        }
        slot = new CBusyDlg(templateId);
    }
    return slot.data();
}

void CBusyDlg::restart()
{
    m_bar->setValue(1);
    m_percent->setText(QStringLiteral("1%"));
}

void CBusyDlg::setStoppable(bool stoppable)
{
    m_stop->setVisible(stoppable);
    setFixedSize(202, stoppable ? m_height + 34 : m_height);
}

int CBusyDlg::maximum() const { return m_bar->maximum(); }

int CBusyDlg::step() const { return m_bar->value(); }

QString CBusyDlg::percentText() const { return m_percent->text(); }

void CBusyDlg::setStep(int step)
{
    const int max = m_bar->maximum();
    // Percent uses the held value with integer division: with maximum 244, step 122 shows 50%, and
    // step 300 is held at 244 and shows 100%.
    const int held = qBound(0, step, max);
    m_bar->setValue(held);
    m_percent->setText(QString::asprintf("%d%%", held * 100 / max));
}

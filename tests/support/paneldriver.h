#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// Drives a panel by its control ids, as a person would: type, pick, click, read.
class PanelDriver
{
public:
    explicit PanelDriver(QDialog *panel) : m_panel(panel) {}

    template <class W>
    W *find(int id) const
    {
        W *w = m_panel->findChild<W *>(QString::number(id));
        if (!w)
            qFatal("no control %d", id);
        return w;
    }
    QPushButton *button(int id) const { return find<QPushButton>(id); }

    void click(int id) const { QTest::mouseClick(button(id), Qt::LeftButton); }
    // Clicks an operation's button and waits until the button is usable again (the
    // operation has ended); false when it is not within `ms`.
    bool clickAndSettle(int id, int ms = 3000) const
    {
        click(id);
        return QTest::qWaitFor([&] { return enabled(id); }, ms);
    }
    void type(int id, const QString &text) const
    {
        QLineEdit *e = find<QLineEdit>(id);
        e->selectAll();
        QTest::keyClicks(e, text);
        if (e->text() != text)  // validators aside, a person sees what was typed
            e->setText(text);
    }
    // The port list is editable: a device path is typed into it.
    void typePort(const QString &path) const { find<QComboBox>(1000)->setEditText(path); }
    void pick(int id, const QString &entry) const
    {
        QComboBox *c = find<QComboBox>(id);
        const int i = c->findText(entry);
        if (i < 0)
            qFatal("no entry %s", qPrintable(entry));
        c->setCurrentIndex(i);
    }
    void tick(int id, bool on) const { find<QCheckBox>(id)->setChecked(on); }
    QString text(int id) const
    {
        QWidget *w = m_panel->findChild<QWidget *>(QString::number(id));
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        if (auto *b = qobject_cast<QPushButton *>(w))
            return b->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        qFatal("no text control %d", id);
    }
    bool enabled(int id) const { return m_panel->findChild<QWidget *>(QString::number(id))->isEnabled(); }
    bool lit(int id) const { return find<QLabel>(id)->property("lit").toBool(); }

private:
    QDialog *m_panel;
};

// A panel as a test keeps it (not deleted on close), shown, its port typed in.
template <class Panel>
std::unique_ptr<Panel> openPanel(const QString &port)
{
    auto p = std::make_unique<Panel>(nullptr);
    p->setAttribute(Qt::WA_DeleteOnClose, false);
    p->show();
    PanelDriver(p.get()).typePort(port);
    return p;
}

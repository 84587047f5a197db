/*
 * Panel for a VR40 controller. The constructor builds the group boxes and wires each button.
 * Single writes go through runOperation or runAndShow, and the model/version read is a two-step
 * line job. Backup and restore share one multi-step job whose state lives in m_transfer. Step 0
 * reads the controller's identity, and afterIdentity then fixes the block size, the block count
 * and the popup. Each later result passes through transferStep, which stores or counts the block
 * and moves a group/block cursor until every group is done. endTransfer is the single exit: it
 * hides the popup, ends the job and frees the buffers.
 */
#include "panels/aircon/vr40dlg.h"

#include "panels/aircon/vr40parts.h"

#include "devices/modeltable.h"
#include "devices/safefile.h"
#include "devices/vr40frames.h"
#include "widgets/busydlg.h"
#include "widgets/prompt.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vlm {

namespace {
// The model and version last read, for every VR40 panel of the program.
QString g_model;
// These live at namespace scope, so every VR40 panel shares them. A read on one panel shows up in
// the next panel's info text, and a key a read did not return keeps its old value.
QString g_version;

QString openFailText()
{
    // Shown wherever a result has Status::PortError, in place of the result's own message.
    return QCoreApplication::translate("CVr40Dlg", "打开串口失败，没有发现此串口或此串口被占用");
}

// This pairs with QString::fromLatin1 in the steps below. Latin-1 maps each byte to one character
// and back, so raw block bytes survive the trip through OpResult's string values unchanged.
QByteArray latin(const OpResult &r, const char *key) { return r.value(QString::fromLatin1(key)).toLatin1(); }
}  // namespace

CVr40Dlg::CVr40Dlg(QWidget *owner) : Vr40FamilyPanel(owner, QStringLiteral("VR40"))
{
    const Head head = makeHead(vr40::model(), vr40::probe, 3, QStringLiteral("0"), 3);
    head.set->setTitle(tr("设置通讯参数"));

    // Temperature and continuous reading.
    auto *pollButton = makeButton(Poll, tr("开始监测"));
    auto *poll = makePollGroup(QStringLiteral("500"), nullptr, pollButton);
    m_temperature = readingField(Temperature, poll);
    // The cast relies on makePollGroup giving the group a QGridLayout. Rows 10 and up are where
    // this panel places its temperature row.
    auto *pollGrid = static_cast<QGridLayout *>(poll->layout());
    pollGrid->addWidget(new QLabel(tr("温度："), poll), 10, 0);
    pollGrid->addWidget(m_temperature, 10, 1);
    pollGrid->addWidget(new QLabel(tr("℃"), poll), 10, 2);

    // Model and version.
    auto *info = new QGroupBox(tr("版本信息"), this);
    auto *ig = new QGridLayout(info);
    m_info = new QLineEdit(this);
    m_info->setObjectName(idText(Info));
    m_info->setReadOnly(true);
    // Room for the longest model and version, in the texts of the language shown.
    m_info->setMinimumWidth(
        m_info->fontMetrics().horizontalAdvance(vr40::infoText(QStringLiteral("VR40-AAAAA"), QStringLiteral("V2.2__"))));
    auto *readInfo = operationButton(ReadInfo, tr("读取"));
    ig->addWidget(new QLabel(tr("型号与版本："), info), 0, 0);
    ig->addWidget(m_info, 0, 1);
    ig->addWidget(readInfo, 0, 2);

    // Power-on auto-start: neither chosen as the panel opens.
    auto *autoStart = new QGroupBox(tr("来电自启"), this);
    auto *ag = new QGridLayout(autoStart);
    m_autoStart = radios({{AutoStartOn, tr("开启")}, {AutoStartOff, tr("关闭")}}, autoStart);
    m_autoStartState = new QLabel(autoStart);
    m_autoStartState->setObjectName(idText(AutoStartState));
    m_autoStartState->setMinimumWidth(m_autoStartState->fontMetrics().horizontalAdvance(tr("开") + "00"));
    auto *setAutoStart = operationButton(SetAutoStart, tr("设置"));
    ag->addWidget(m_autoStart->button(AutoStartOn), 0, 0);
    ag->addWidget(m_autoStart->button(AutoStartOff), 0, 1);
    ag->addWidget(new QLabel(tr("状态："), autoStart), 1, 0);
    ag->addWidget(m_autoStartState, 1, 1);
    // The button spans both rows, beside the radios and the state label.
    ag->addWidget(setAutoStart, 0, 2, 2, 1);

    // The code memory.
    auto *memory = new QGroupBox(tr("读取与下载控制器"), this);
    auto *mg = new QGridLayout(memory);
    auto *backup = operationButton(Backup, tr("读取到文件"));
    auto *restore = operationButton(Restore, tr("写入控制器"));
    mg->addWidget(backup, 0, 0);
    mg->addWidget(restore, 0, 1);

    // One remote-control code.
    auto *code = new QGroupBox(tr("学习与遥控"), this);
    auto *cg = new QGridLayout(code);
    m_learn = radios({{SendCode, tr("发码")}, {LearnCode, tr("学习")}}, code);
    m_onOff = radios({{Off, tr("关机")}, {On, tr("开机")}}, code);
    auto *modes = new QGroupBox(tr("空调模式"), code);
    auto *modeGrid = new QGridLayout(modes);
    QList<std::pair<int, QString>> modeButtons;
    const QStringList modeNames = vr40family::modeNames();
    for (int i = 0; i < modeNames.size(); ++i)
        modeButtons.append({Cool + i, modeNames[i]});
    m_mode = radios(modeButtons, modes);
    for (int i = 0; i < modeNames.size(); ++i)
        modeGrid->addWidget(m_mode->button(Cool + i), 0, i);
    m_tempChoice = new QComboBox(code);
    m_tempChoice->setObjectName(idText(TempChoice));
    m_tempChoice->addItems(vr40family::temperatureNames(16, 30));
    auto *send = operationButton(Send, tr("发送"));
    cg->addWidget(m_learn->button(SendCode), 0, 0);
    cg->addWidget(m_learn->button(LearnCode), 0, 1);
    cg->addWidget(m_onOff->button(Off), 1, 0);
    cg->addWidget(m_onOff->button(On), 1, 1);
    cg->addWidget(modes, 2, 0, 1, 4);
    cg->addWidget(new QLabel(tr("温度选择："), code), 3, 0);
    cg->addWidget(m_tempChoice, 3, 1);
    cg->addWidget(send, 3, 3);
    // These defaults are set by code, not by a click, so they do not trigger the coupling
    // connected next.
    m_learn->button(LearnCode)->setChecked(true);
    m_onOff->button(On)->setChecked(true);
    m_mode->button(Cool)->setChecked(true);
    coupleRadios();

    QGridLayout *grid = layOut(head, poll, info);
    grid->addWidget(autoStart, 2, 0);
    grid->addWidget(memory, 2, 1);
    grid->addWidget(code, 2, 2, 2, 1);

    // The progress popups are the panel's own, so that two panels can copy at once.
    for (int id = CBusyDlg::kFirstTemplate; id <= CBusyDlg::kLastTemplate; ++id) {
        auto *popup = new CBusyDlg(id, this);
        popup->setStoppable(true);
        // A stopped write reports how many blocks were already written. A stopped read passes an
        // empty text, so no box is shown.
        connect(popup, &CBusyDlg::stopRequested, this,
                [this] { endTransfer(m_transfer.writing ? writtenText() : QString()); });
        m_popups[id] = popup;
    }

    connectSetAddress(vr40::setAddress);
    connectSetBaud(vr40::setBaud, true);
    connect(readInfo, &QPushButton::clicked, this, &CVr40Dlg::readInfoClicked);
    connect(setAutoStart, &QPushButton::clicked, this, &CVr40Dlg::autoStartClicked);
    connect(send, &QPushButton::clicked, this, &CVr40Dlg::sendClicked);
    connect(backup, &QPushButton::clicked, this, &CVr40Dlg::backupClicked);
    connect(restore, &QPushButton::clicked, this, &CVr40Dlg::restoreClicked);

    // Each poll result only updates the temperature field.
    setupReading(pollButton, vr40::read,
                 [this](const OpResult &r) { m_temperature->setText(r.value(QStringLiteral("temperature"))); });
}

QButtonGroup *CVr40Dlg::radios(const QList<std::pair<int, QString>> &buttons, QWidget *parent)
{
    return makeRadios(parent, buttons, 0);
}

void CVr40Dlg::coupleRadios()
{
    // Clicks only: the panel's own settings of the radios do not chain.
    connect(m_onOff, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == On) {
            m_mode->button(Cool)->setChecked(true);
            return;
        }
        m_mode->setExclusive(false);
        for (QAbstractButton *b : m_mode->buttons())
            b->setChecked(false);
        m_mode->setExclusive(true);
    });
    // Choosing any mode implies the unit is switched on.
    connect(m_mode, &QButtonGroup::idClicked, this, [this] { m_onOff->button(On)->setChecked(true); });
}

void CVr40Dlg::readInfoClicked()
{
    // Two reads with the controller's rests between them: a job, so that the line serves
    // other windows meanwhile.
    const long long a = addressValue();
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    // The pause goes through pause(), so setTransferPause can shorten it. The next step uses
    // InfoGapMs the same way.
    s.first = {[a](ComPort &p) { return vr40::readVersionText(p, a); }, pause(vr40::InfoPauseMs)};
    s.next = [this, a](int index, const OpResult &r) -> std::optional<JobStep> {
        // A port that failed or vanished stops both reads at once. Any other failure shows its box
        // and still goes on to the model read.
        if (r.status == Status::PortError || r.message == portGoneMessage()) {
            endJob();
            showMessage(this, messageFor(r));
            return std::nullopt;
        }
        // Each failure has its box; what was read replaces the last one.
        if (!r.ok())
            showMessage(this, r.message);
        // A key named "model" fills g_model, and every other key goes to g_version.
        for (const auto &[key, value] : r.values)
            (key == QLatin1String("model") ? g_model : g_version) = value;
        // Index 0 is the version read, so the model read follows. Index 1 ends the job and shows
        // both shared values.
        if (index == 0)
            return JobStep{[a](ComPort &p) { return vr40::readModelText(p, a); }, pause(vr40::InfoGapMs)};
        endJob();
        m_info->setText(vr40::infoText(g_model, g_version));
        return std::nullopt;
    };
    startJob(nullptr, s);
}

void CVr40Dlg::autoStartClicked()
{
    // checkedId() is -1 while neither radio is chosen, which is the state the panel opens in.
    const int chosen = m_autoStart->checkedId();
    if (chosen < 0) {
        // Neither chosen: nothing to write.
        showMessage(this, tr("请选择开启或关闭!"));
        return;
    }
    const long long a = addressValue();
    const bool on = chosen == AutoStartOn;
    runOperation([a, on](ComPort &p) { return vr40::setAutoStart(p, a, on); },
                 [this](const OpResult &r) {
                     if (r.ok())
                         m_autoStartState->setText(r.value(QStringLiteral("state")));
                     // The result's message is shown on success as well as on failure. Only the
                     // state label waits for success.
                     showMessage(this, r.status == Status::PortError ? openFailText() : r.message);
                 });
}

void CVr40Dlg::sendClicked()
{
    const long long a = addressValue();
    const bool learn = m_learn->checkedId() == LearnCode;
    const bool on = m_onOff->checkedId() == On;
    // With no mode checked, checkedId() is -1 and the subtraction is negative, so std::max makes
    // it 0. The temperature is passed as the combo index, not as degrees.
    const quint8 code = vr40family::codeNumber(on, m_tempChoice->currentIndex(), std::max(0, m_mode->checkedId() - Cool));
    runAndShow([a, learn, code](ComPort &p) { return vr40::sendCode(p, a, learn, code); }, {});
}

// ---- the code memory ----

void CVr40Dlg::backupClicked()
{
    // A click during a running job or a poll is ignored rather than queued.
    if (inJob() || isPolling())
        return;
    // The file first, and whether it can be made: minutes of transfer are not read for a
    // folder that cannot be written. No filter and no extension of our own.
    const QString path = Prompt::instance().saveFileName(this, FileKind::Vr40Codes, QString(), QString(), QString());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (const QString why = vr40::saveTargetRefusal(path); !why.isEmpty()) {
        showMessage(this, why);
        return;
    }
    // The reset restores the Transfer defaults (group 0, block 0, blocks 16) and drops the
    // previous transfer's buffers and plan.
    m_transfer = {};
    m_transfer.path = path;
    startTransfer(findChild<QPushButton *>(idText(Backup)), false);
}

void CVr40Dlg::restoreClicked()
{
    if (inJob() || isPolling())
        return;
    // The file comes first: one that cannot be a backup sends nothing.
    const QString path = Prompt::instance().openFileName(this, FileKind::Vr40Codes, QString(), QString());
    if (path.isEmpty())
        return;
    // The file is read and parsed before the port is touched. An unreadable file or a parse
    // refusal ends the click with a box and no job.
    const std::optional<QByteArray> bytes = vr40::readCodeFile(path);
    if (!bytes) {
        showMessage(this, vr40::openFailedText());
        return;
    }
    m_transfer = {};
    m_transfer.file = vr40::parseFile(*bytes);
    if (!m_transfer.file.refusal.isEmpty()) {
        showMessage(this, m_transfer.file.refusal);
        return;
    }
    startTransfer(findChild<QPushButton *>(idText(Restore)), true);
}

void CVr40Dlg::startTransfer(QPushButton *button, bool writing)
{
    // The button is accepted but not used. The stop lives on the popup instead.
    Q_UNUSED(button);
    m_transfer.writing = writing;
    m_transfer.address = addressValue();
    const long long a = m_transfer.address;
    // The identity read waits 500 ms unless setTransferPause overrides it.
    const int identityPause = pause(500);
    LineJob::Setup s;
    s.portName = portName();
    s.baud = baudRate();
    s.first = {[a, identityPause](ComPort &p) {
                   // A missing identity becomes a failed result, which afterIdentity reports as a
                   // read error.
                   const auto id = vr40::readIdentity(p, a, identityPause);
                   if (!id)
                       return OpResult::failed(QCoreApplication::translate("Vr40", "读取出错!"));
                   return OpResult::good({}, {{QStringLiteral("model"), QString::fromLatin1(id->model)},
                                              {QStringLiteral("version"), QString::fromLatin1(id->version)}});
               },
               0};
    // The job calls this for each finished step. Index 0 is always the identity result.
    s.next = [this](int index, const OpResult &r) { return transferStep(index, r); };
    // The stop is on the popup; every operation button waits for the transfer.
    startJob(nullptr, s);
}

std::optional<JobStep> CVr40Dlg::transferStep(int index, const OpResult &r)
{
    // Later steps are block results whose group and block are still in the cursor, because the
    // cursor moves only after success.
    if (index == 0)
        return afterIdentity(r);
    Transfer &t = m_transfer;
    if (!r.ok()) {
        // A vanished port keeps its own message, and every other failure reads as a generic read
        // error.
        QString why = r.message == portGoneMessage() ? r.message : QCoreApplication::translate("Vr40", "读取出错!");
        // A controller written in part holds old and new codes: say how far it got.
        if (t.writing)
            why += QLatin1Char('\n') + writtenText();
        endTransfer(why);
        return std::nullopt;
    }
    if (!t.writing) {
        const QByteArray data = latin(r, "data");
        // The first block read also tells the block count. It replaces the default of 16 and sizes
        // the memory as blocks × Groups × blockSize, all zero-filled.
        if (t.group == 0 && t.block == 0) {
            // A word asking for no block, or more than the memory holds: nothing to save.
            const std::optional<int> blocks = vr40::backupBlocks(data, t.blockSize);
            if (!blocks) {
                endTransfer(QCoreApplication::translate("Vr40", "读取出错!"));
                return std::nullopt;
            }
            t.blocks = *blocks;
            t.memory = QByteArray(qsizetype(t.blocks) * vr40::Groups * t.blockSize, '\0');
        }
        // The block lands at (blocks × group + block) × blockSize. For example, with 4 blocks of
        // 64 bytes, group 1 block 2 goes at offset 384. With zero blocks nothing is stored.
        if (t.block < t.blocks)
            t.memory.replace(qsizetype(t.blocks * t.group + t.block) * t.blockSize, t.blockSize, data);
    }
    advance();
    ++t.block;
    // The loop steps past the end of a group and also skips every group at once when blocks is 0.
    // With 4 blocks, the cursor goes from (0,3) to (1,0).
    while (t.group < vr40::Groups && t.block >= t.blocks) {
        ++t.group;
        t.block = 0;
    }
    if (t.group >= vr40::Groups) {
        if (t.writing) {
            endTransfer(QCoreApplication::translate("Vr40", "下载完成!"));
        } else {
            saveBackup();
        }
        return std::nullopt;
    }
    // Writes go out back to back, while reads wait the version's read pause before each block.
    return blockStep(t.writing ? 0 : pause(vr40::readPauseMs(t.identity.version)));
}

std::optional<JobStep> CVr40Dlg::afterIdentity(const OpResult &r)
{
    Transfer &t = m_transfer;
    if (!r.ok()) {
        endTransfer(r.status == Status::PortError ? openFailText() : r.message);
        return std::nullopt;
    }
    t.identity = {latin(r, "model"), latin(r, "version")};
    // For a write, the plan decides the block size, the count and the popup from the file and the
    // identity. A plan that says no ends the job without a box.
    if (t.writing) {
        t.plan = vr40::writePlan(t.file, t.identity);
        // Another model, or a file this controller cannot take: left alone, as it always was.
        if (!t.plan.go()) {
            endTransfer();
            return std::nullopt;
        }
        t.blockSize = t.plan.blockSize;
        t.blocks = t.plan.blocks;
        showPopup(t.plan.popup);
    } else {
        // A block size of 0 means the version gives no readable memory. The job ends quietly.
        t.blockSize = vr40::blockSize(t.identity.version);
        if (t.blockSize == 0) {
            endTransfer();
            return std::nullopt;
        }
        t.blocks = 16;
        showPopup(vr40::readPopup(t.blockSize));
    }
    // A write plan with no blocks finishes at once with the done message.
    if (t.writing && t.blocks == 0) {
        endTransfer(QCoreApplication::translate("Vr40", "下载完成!"));
        return std::nullopt;
    }
    // The first block waits the start pause, plus the read pause for a read, both subject to
    // setTransferPause.
    const int first = pause(vr40::TransferStartPauseMs) + (t.writing ? 0 : pause(vr40::readPauseMs(t.identity.version)));
    return blockStep(first);
}

JobStep CVr40Dlg::blockStep(int pauseMs) const
{
    const Transfer &t = m_transfer;
    const long long a = t.address;
    // The cursor values and the block data are copied into the step when it is built, so the step
    // uses them as they were then, whatever m_transfer holds when it runs.
    const int g = t.group, b = t.block, size = t.blockSize;
    if (t.writing) {
        const QByteArray data = vr40::planBlock(t.file, t.plan, g, b);
        return {[a, g, b, data](ComPort &p) {
                    return vr40::writeBlock(p, a, g, b, data) ? OpResult::good() : OpResult::failed();
                },
                pauseMs};
    }
    return {[a, g, b, size](ComPort &p) {
                const auto data = vr40::readBlock(p, a, g, b, size);
                return data ? OpResult::good({}, {{QStringLiteral("data"), QString::fromLatin1(*data)}})
                            : OpResult::failed();
            },
            pauseMs};
}

QString CVr40Dlg::writtenText() const
{
    const Transfer &t = m_transfer;
    // The cursor still points at the block under way, so this counts finished blocks. For example,
    // with 4 blocks per group at group 1 block 2, it reports 6 done.
    return vr40::writtenText(t.blocks * t.group + t.block, t.blocks * vr40::Groups);
}

void CVr40Dlg::showPopup(int templateId)
{
    // The step restarts at 1 for each transfer, and advance() raises it after every successful
    // block.
    m_transfer.step = 1;
    m_transfer.popup = m_popups.value(templateId);
    m_transfer.popup->restart();
    m_transfer.popup->show();
    m_transfer.popup->raise();
}

void CVr40Dlg::advance()
{
    // After endTransfer the popup is null, so a late step result moves nothing.
    if (!m_transfer.popup)
        return;
    m_transfer.popup->setStep(++m_transfer.step);
    m_transfer.popup->repaint();
}

void CVr40Dlg::endTransfer(const QString &message)
{
    if (m_transfer.popup)
        m_transfer.popup->hide();
    m_transfer.popup = nullptr;
    endJob();
    // The memory image and the parsed file are released here. The path and the plan stay until the
    // next click resets m_transfer.
    m_transfer.memory.clear();
    m_transfer.file = {};
    if (!message.isEmpty())
        showMessage(this, message);
}

void CVr40Dlg::saveBackup()
{
    // The file bytes are built before endTransfer because endTransfer clears m_transfer.memory.
    const QByteArray file = vr40::fileBytes(m_transfer.identity.version, m_transfer.identity.model, m_transfer.memory);
    const QString path = m_transfer.path;
    endTransfer();
    if (!saveFileBytes(path, file))
        showMessage(this, vr40::saveFailedText());
}

void CVr40Dlg::closeEvent(QCloseEvent *event)
{
    // A transfer stops at the next block; a partly read memory is not saved.
    if (inJob())
        endTransfer();
    DevicePanel::closeEvent(event);
}

}  // namespace vlm

#include "cli/ctl.h"

#include "devices/kx310.h"
#include "devices/switchcollector.h"
#include "link/comport.h"
#include "link/paramsearch.h"
#include "link/portlist.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <QTextStream>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>

namespace vlm::ctl {

namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void onInterrupt(int) { g_interrupted = true; }

QString tr(const char *s) { return QCoreApplication::translate("vlmctl", s); }

struct Options
{
    QString port;
    int baud = 9600;
    long long address = 0;
    bool json = false;
    bool watch = false;
    int periodMs = 500;
    QList<int> rates;  // search: empty = the model's all
    QStringList words; // model, command, arguments
};

void out(const QString &line, FILE *stream = stdout)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

const char *statusWord(Status s)
{
    switch (s) {
    case Status::Ok: return "ok";
    case Status::Refused: return "refused";
    case Status::Failed:
    case Status::PortError: return "failed";
    }
    return "failed";
}

int exitCode(Status s)
{
    switch (s) {
    case Status::Ok: return Good;
    case Status::Failed: return ExchangeFailed;
    case Status::Refused: return Refused;
    case Status::PortError: return PortFailed;
    }
    return ExchangeFailed;
}

void print(const Options &o, const OpResult &r, const QList<QPair<QString, int>> &counts = {})
{
    if (o.json) {
        QJsonObject values;
        for (const auto &kv : r.values)
            values.insert(kv.first, kv.second);
        QJsonObject obj{{"status", statusWord(r.status)}, {"message", r.message}, {"values", values}};
        for (const auto &c : counts)
            obj.insert(c.first, c.second);
        out(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
        return;
    }
    QStringList parts;
    if (r.status != Status::Ok)
        parts << QString::fromLatin1(statusWord(r.status));
    if (!r.message.isEmpty())
        parts << r.message;
    for (const auto &kv : r.values)
        parts << kv.first + '=' + kv.second;
    for (const auto &c : counts)
        parts << c.first + '=' + QString::number(c.second);
    out(parts.join(' '), r.ok() ? stdout : stderr);
}

int usage(const QString &why)
{
    if (!why.isEmpty())
        out(QStringLiteral("vlmctl: ") + why, stderr);
    out(QStringLiteral(
            "usage: vlmctl ports\n"
            "       vlmctl [--json] [--trace] --port P [--baud B] [--addr A] MODEL COMMAND [ARGS]\n"
            "  kx310 | kx310v63   read [--watch [--period MS]]\n"
            "  mz21 | mz44        read [--watch [--period MS]] | set-address N | set-baud B\n"
            "                     | search [--rates 2400,9600,...]\n"
            "exit codes: 0 good, 1 exchange failed, 2 refused input or usage, 3 port not opened"),
        stderr);
    return Refused;
}

// An operation on an open port; the port is opened at `baud` first.
using Op = std::function<OpResult(ComPort &)>;

OpResult once(const Options &o, int baud, const Op &op)
{
    auto port = OpenComPort(o.port, baud);
    if (!port)
        return portFailure();
    return op(*port);
}

int runOnce(const Options &o, const Op &op, int baud = 0)
{
    const OpResult r = once(o, baud > 0 ? baud : o.baud, op);
    print(o, r);
    return exitCode(r.status);
}

// Continuous reading: the port stays open, each reading purges first; until Ctrl-C.
int runWatch(const Options &o, const std::function<OpResult(ComPort &)> &tick, const QString &refusal = {})
{
    auto port = OpenComPort(o.port, o.baud);
    if (!port) {
        print(o, portFailure());
        return PortFailed;
    }
    if (!refusal.isEmpty()) {
        print(o, OpResult::refused(refusal));
        return Refused;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    int good = 0, failed = 0;
    while (!g_interrupted) {
        QElapsedTimer t;
        t.start();
        const OpResult r = tick(*port);
        r.ok() ? ++good : ++failed;
        print(o, r, {{QStringLiteral("good"), good}, {QStringLiteral("failed"), failed}});
        while (!g_interrupted && t.elapsed() < o.periodMs)
            QThread::msleep(std::min<qint64>(20, o.periodMs - t.elapsed()));
    }
    return good > 0 || failed == 0 ? Good : ExchangeFailed;
}

int runSearch(const Options &o, const QList<int> &modelRates, const SearchProbe &probe)
{
    QList<int> rates;
    for (int r : modelRates)
        if (o.rates.isEmpty() || o.rates.contains(r))
            rates.append(r);
    SearchFlag flag;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    SearchStep last;
    const SearchEnd end = runParamSearch(o.port, rates, probe, flag, [&](const SearchStep &s) {
        last = s;
        if (s.kind == SearchStep::Progress)
            out(QString::asprintf(tr("正在搜索波特率%d地址%d").toUtf8().constData(), s.baud, s.address),
                o.json ? stderr : stdout);
        // Checked after each probe, so that no probe goes out once interrupted.
        if (g_interrupted)
            flag.running = false;
    });
    switch (end) {
    case SearchEnd::Found:
        print(o, OpResult::good(QString::asprintf(tr("产品参数为：波特率%d地址%d").toUtf8().constData(), last.baud,
                                                  last.address),
                                {{"baud", QString::number(last.baud)}, {"address", QString::number(last.address)}}));
        return Good;
    case SearchEnd::NotFound:
        print(o, OpResult::failed(tr("未搜索到参数,请检查接线!!!")));
        return ExchangeFailed;
    case SearchEnd::PortError:
        print(o, portFailure());
        return PortFailed;
    case SearchEnd::Stopped:
        print(o, OpResult::failed(tr("已经停止搜索参数")));
        return ExchangeFailed;
    }
    return ExchangeFailed;
}

bool parseInt(const QString &s, long long &v)
{
    bool ok = false;
    v = s.toLongLong(&ok);
    return ok;
}

int runKx310(const Options &o, kx310::Variant v)
{
    if (o.words.value(1) != QLatin1String("read") || o.words.size() != 2)
        return usage(QStringLiteral("kx310 knows: read"));
    const long long a = o.address;
    if (o.watch)
        return runWatch(o, [v, a](ComPort &p) { return kx310::read(p, v, a); });
    return runOnce(o, [v, a](ComPort &p) { return kx310::read(p, v, a); });
}

int runSwitch(const Options &o, const SwitchCollector &m)
{
    const QString cmd = o.words.value(1);
    const long long a = o.address;
    const QString refusal = m.readRefusal ? m.readRefusal(a) : QString();
    if (cmd == QLatin1String("read") && o.words.size() == 2) {
        if (o.watch)
            return runWatch(o, [m, a](ComPort &p) { return m.readInputs(p, a, true); }, refusal);
        return runOnce(o, [m, a, refusal](ComPort &p) {
            return refusal.isEmpty() ? m.readInputs(p, a, false) : OpResult::refused(refusal);
        });
    }
    long long n = 0;
    if (cmd == QLatin1String("set-address") && o.words.size() == 3 && parseInt(o.words[2], n))
        return runOnce(o, [m, a, n](ComPort &p) { return m.setAddress(p, a, n); });
    if (cmd == QLatin1String("set-baud") && o.words.size() == 3 && parseInt(o.words[2], n)) {
        if (!m.rates.contains(int(n)))
            return usage(QStringLiteral("baud rate not offered by this model: %1").arg(n));
        return runOnce(o, [m, a, n](ComPort &p) { return m.setBaud(p, a, int(n)); }, m.setBaudLineRate);
    }
    if (cmd == QLatin1String("search") && o.words.size() == 2) {
        for (int r : o.rates)
            if (!m.rates.contains(r))
                return usage(QStringLiteral("baud rate not offered by this model: %1").arg(r));
        return runSearch(o, m.rates, m.probe);
    }
    return usage(QStringLiteral("unknown command"));
}

int listPorts()
{
    for (const PortChoice &c : portChoices())
        out(c.path);
    return Good;
}

}  // namespace

int run(const QStringList &args)
{
    Options o;
    bool havePort = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString &v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        QString v;
        long long n = 0;
        if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--watch")) {
            o.watch = true;
        } else if (a == QLatin1String("--trace")) {
            // Every exchange's bytes and verdict on standard error.
            QLoggingCategory::setFilterRules(QStringLiteral("vlm.traffic.debug=true"));
        } else if (a == QLatin1String("--port")) {
            if (!next(o.port))
                return usage(QStringLiteral("--port needs a value"));
            havePort = true;
        } else if (a == QLatin1String("--baud")) {
            if (!next(v) || !parseInt(v, n) || n <= 0 || n > 4000000)
                return usage(QStringLiteral("--baud needs a rate"));
            o.baud = int(n);
        } else if (a == QLatin1String("--addr")) {
            if (!next(v) || !parseInt(v, n))
                return usage(QStringLiteral("--addr needs a number"));
            o.address = n;
        } else if (a == QLatin1String("--period")) {
            if (!next(v) || !parseInt(v, n) || n < 0 || n > 3600000)
                return usage(QStringLiteral("--period needs milliseconds"));
            o.periodMs = int(n);
        } else if (a == QLatin1String("--rates")) {
            if (!next(v))
                return usage(QStringLiteral("--rates needs a list"));
            for (const QString &r : v.split(',', Qt::SkipEmptyParts)) {
                if (!parseInt(r, n))
                    return usage(QStringLiteral("bad rate: ") + r);
                o.rates.append(int(n));
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option ") + a);
        } else {
            o.words.append(a);
        }
    }
    if (o.words.value(0) == QLatin1String("ports") && o.words.size() == 1)
        return listPorts();
    if (o.words.size() < 2)
        return usage({});
    if (!havePort)
        return usage(QStringLiteral("--port is needed"));
    const QString model = o.words[0];
    if (model == QLatin1String("kx310"))
        return runKx310(o, kx310::Variant::Plain);
    if (model == QLatin1String("kx310v63"))
        return runKx310(o, kx310::Variant::V63);
    if (model == QLatin1String("mz21"))
        return runSwitch(o, mz21::collector());
    if (model == QLatin1String("mz44"))
        return runSwitch(o, mz44::collector());
    return usage(QStringLiteral("unknown model ") + model);
}

}  // namespace vlm::ctl

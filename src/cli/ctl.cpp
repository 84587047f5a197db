#include "cli/ctl.h"

#include "cli/ctlhelp.h"

#include "i18n/language.h"

#include "devices/modeltable.h"
#include "link/comport.h"
#include "devices/busscan.h"
#include "link/paramsearch.h"
#include "link/portlist.h"
#include "version.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <optional>

// The command line only parses, checks, dispatches over the model table and prints:
// what a model can do is said once, beside its protocol, in src/devices/.
namespace vlm::ctl {

namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void onInterrupt(int) { g_interrupted = true; }

void catchInterrupts()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

struct Tr

{

    Q_DECLARE_TR_FUNCTIONS(vlmctl)

};

void line(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

const char *statusWord(Status s)
{
    switch (s) {
    case Status::Ok: return "ok";
    case Status::Failed: return "failed";
    case Status::Refused: return "refused";
    case Status::PortError: return "port";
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

struct Output
{
    bool json = false;
    bool trace = false;
};

// What a result may carry besides the operation's own: a list, the counts of a watch.
struct Extras
{
    const QList<Values> *rows = nullptr;
    std::optional<std::pair<int, int>> counts;  // good, failed
};

QJsonObject jsonValues(const Values &values)
{
    QJsonObject o;
    for (const auto &kv : values)
        o.insert(kv.first, kv.second);
    return o;
}

QString pairs(const Values &values)
{
    QStringList parts;
    for (const auto &kv : values)
        parts << kv.first + '=' + kv.second;
    return parts.join(' ');
}

// Every result goes to standard output, good or not: a script reads one place.
void print(const Output &o, const OpResult &r, const Extras &x = {})
{
    if (o.json) {
        QJsonObject obj{{"status", statusWord(r.status)}, {"message", r.message}, {"values", jsonValues(r.values)}};
        if (x.rows) {
            QJsonArray rows;
            for (const Values &row : *x.rows)
                rows.append(jsonValues(row));
            obj.insert("rows", rows);
        }
        if (x.counts) {
            obj.insert("good", x.counts->first);
            obj.insert("failed", x.counts->second);
        }
        line(stdout, QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
        return;
    }
    if (x.rows)
        for (const Values &row : *x.rows)
            line(stdout, pairs(row));
    QStringList parts;
    if (!r.ok())
        parts << QString::fromLatin1(statusWord(r.status));
    // One line a result, also for a message written over two lines.
    if (!r.message.isEmpty())
        parts << QString(r.message).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!r.values.isEmpty())
        parts << pairs(r.values);
    if (x.counts)
        parts << QStringLiteral("good=%1 failed=%2").arg(x.counts->first).arg(x.counts->second);
    if (!parts.isEmpty() || !x.rows)
        line(stdout, parts.join(' '));
}

// An operation's result; with --trace its verdict follows the exchanges on standard error.
int report(const Output &o, const OpResult &r, const Extras &x = {})
{
    print(o, r, x);
    if (o.trace)
        line(stderr, QStringLiteral("verdict: ") + QString::fromLatin1(statusWord(r.status))
                         + (r.message.isEmpty() ? QString() : ' ' + r.message));
    return exitCode(r.status);
}

// Input that cannot run: a JSON reader gets its one object, a person the reason.
int refuse(const Output &o, const QString &why)
{
    if (o.json)
        print(o, OpResult::refused(why));
    else
        line(stderr, QStringLiteral("vlmctl: ") + why);
    return Refused;
}

// ---- checking input ----

QString needs(const QString &subject, const ArgSpec &a)
{
    switch (a.kind) {
    case ArgKind::Integer:
    case ArgKind::Baud: return Tr::tr("%1 需要一个整数").arg(subject);
    case ArgKind::Decimal: return Tr::tr("%1 需要一个小数").arg(subject);
    case ArgKind::Choice: return Tr::tr("%1 需要以下之一：%2").arg(subject, a.choices.join(QStringLiteral(", ")));
    case ArgKind::File: return Tr::tr("%1 需要一个文件名").arg(subject);
    case ArgKind::Text:
    case ArgKind::Flag: break;
    }
    return Tr::tr("%1 需要一个值").arg(subject);
}

QString notOneOf(const QString &subject, const QString &list) { return Tr::tr("%1 必须是以下之一：%2").arg(subject, list); }
QString unknownModel(const QString &word) { return Tr::tr("未知型号 %1（见 vlmctl models）").arg(word); }
QString noArguments(const QString &subject) { return Tr::tr("%1 不带参数").arg(subject); }
QString portNeeded() { return Tr::tr("需要 --port"); }
QString ratesNeeded() { return Tr::tr("--rates 需要一串波特率"); }
QString modelsNeeded() { return Tr::tr("--models 需要一串型号"); }
QString tcpOneRate() { return Tr::tr("tcp:// 线路的波特率在串口服务器上设置：只用一个波特率（--rates B）"); }

// Range and check of one value are one rule: a value outside the range that the check
// refuses too gets the check's text (the panel's), as a value inside it would.
QString rangeRefusal(const ArgSpec &a, const QString &subject, long long n)
{
    if (a.check) {
        const QString why = a.check(QString::number(n));
        if (!why.isEmpty())
            return why;
    }
    return Tr::tr("%1 的范围是%2..%3").arg(subject).arg(a.min).arg(a.max);
}

// Checks one value against its kind; the refusal text, or empty with `*value` set to the
// value as the operation takes it. No message repeats the value: it may be an access code.
// A whole number outside its range is also handed back in `outOfRange`.
QString checkValue(const ArgSpec &a, const QString &subject, const QString &text, const QList<int> &rates,
                   QString *value, std::optional<long long> *outOfRange = nullptr)
{
    QString v = text;
    bool ok = false;
    switch (a.kind) {
    case ArgKind::Integer: {
        const long long n = text.trimmed().toLongLong(&ok, 10);
        if (!ok)
            return needs(subject, a);
        if (n < a.min || n > a.max) {
            if (outOfRange)
                *outOfRange = n;
            return rangeRefusal(a, subject, n);
        }
        v = QString::number(n);
        break;
    }
    case ArgKind::Baud: {
        // Compared as typed: 4294976896 must not pass for 9600 once cut to an int.
        const long long n = text.trimmed().toLongLong(&ok, 10);
        if (!ok)
            return needs(subject, a);
        if (n <= 0 || n > INT_MAX || !rates.contains(int(n)))
            return notOneOf(subject, joinRates(rates));
        v = QString::number(n);
        break;
    }
    case ArgKind::Decimal: {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        v = text.trimmed();
        if (!decimal.match(v).hasMatch())
            return needs(subject, a);
        break;
    }
    case ArgKind::Choice: {
        v.clear();
        for (const QString &c : a.choices)
            if (c.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                v = c;
        if (v.isEmpty())
            return notOneOf(subject, a.choices.join(QStringLiteral(", ")));
        break;
    }
    case ArgKind::Text:
    case ArgKind::File:
        if (text.trimmed().isEmpty())
            return needs(subject, a);
        break;
    case ArgKind::Flag: break;
    }
    if (a.check) {
        const QString why = a.check(v);
        if (!why.isEmpty())
            return why;
    }
    *value = v;
    return {};
}

// The options every command knows.
const ArgSpec portSpec = textArg(QStringLiteral("P"));
const ArgSpec addrSpec = integerArg(QStringLiteral("A"), 0, 255);
const ArgSpec baudSpec = baudArg(QStringLiteral("B"));
const ArgSpec periodSpec = integerArg(QStringLiteral("MS"), 0, 3600000);
const ArgSpec marginSpec = integerArg(QStringLiteral("MS"), 0, 5000);
const ArgSpec gapSpec = integerArg(QStringLiteral("MS"), 10, 5000);

// The command line as typed, before it meets the model table.
struct Command
{
    bool json = false;
    bool trace = false;
    bool help = false;
    bool watch = false;
    bool version = false;
    std::optional<QString> port, baud, addr, period, rates, lang, gap;
    std::optional<QString> scanModels, from, to, margin;  // scan
    QStringList words;               // model, verb, arguments
    QMap<QString, QString> options;  // the verbs' own options; a flag holds an empty text
    QString error;                   // the first thing that could not be read
};

// The verbs' own options by name, so that an option's value is read as its value
// wherever on the line it stands.
QMap<QString, ArgSpec> verbOptions()
{
    QMap<QString, ArgSpec> all;
    for (const ModelEntry *m : models())
        for (const VerbSpec &v : m->verbs)
            for (const OptionSpec &o : v.options)
                all.insert(o.name, o.value);
    return all;
}

Command parse(const QStringList &args)
{
    Command c;
    const QMap<QString, ArgSpec> own = verbOptions();
    QSet<QString> seen;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            c.words << a;
            continue;
        }
        auto fail = [&c](const QString &why) {
            if (c.error.isEmpty())
                c.error = why;
        };
        // Each option once: of two values, which one a script meant cannot be known.
        const QString name = a.section(QLatin1Char('='), 0, 0);
        if (seen.contains(name))
            fail(Tr::tr("%1 重复出现").arg(name));
        seen.insert(name);
        // The value of an option; missing when the line ends or another option follows
        // ("--lang --port P" must not take "--port" for the language).
        auto value = [&](std::optional<QString> &into, const QString &missing) {
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                into = args[++i];
            else
                fail(missing);
        };
        if (a == QLatin1String("--json"))
            c.json = true;
        else if (a == QLatin1String("--trace"))
            c.trace = true;
        else if (a == QLatin1String("--help"))
            c.help = true;
        else if (a == QLatin1String("--watch"))
            c.watch = true;
        else if (a == QLatin1String("--version"))
            c.version = true;
        else if (a == QLatin1String("--lang"))
            value(c.lang, Tr::tr("--lang 需要 en 或 zh"));
        else if (a.startsWith(QLatin1String("--lang=")))
            c.lang = a.mid(7);
        else if (a == QLatin1String("--port"))
            value(c.port, needs(a, portSpec));
        else if (a == QLatin1String("--baud"))
            value(c.baud, needs(a, baudSpec));
        else if (a == QLatin1String("--addr"))
            value(c.addr, needs(a, addrSpec));
        else if (a == QLatin1String("--period"))
            value(c.period, needs(a, periodSpec));
        else if (a == QLatin1String("--rates"))
            value(c.rates, ratesNeeded());
        else if (a == QLatin1String("--models"))
            value(c.scanModels, modelsNeeded());
        else if (a == QLatin1String("--from"))
            value(c.from, needs(a, addrSpec));
        else if (a == QLatin1String("--to"))
            value(c.to, needs(a, addrSpec));
        else if (a == QLatin1String("--margin"))
            value(c.margin, needs(a, marginSpec));
        else if (a == QLatin1String("--gap"))
            value(c.gap, needs(a, gapSpec));
        else if (own.contains(a)) {
            if (own[a].kind == ArgKind::Flag) {
                c.options.insert(a, QString());
            } else {
                std::optional<QString> v;
                value(v, needs(a, own[a]));
                if (v)
                    c.options.insert(a, *v);
            }
        } else {
            fail(Tr::tr("未知选项 %1").arg(a));
        }
    }
    return c;
}

// A command checked against its model and verb: all that is needed to run it.
struct Prepared
{
    QString port;
    int lineBaud = 0;
    int periodMs = 0;
    QList<int> rates;  // search
    VerbCall call;
};

QString countText(const VerbSpec &v)
{
    qsizetype least = 0;
    for (const ArgSpec &a : v.args)
        least += a.optional ? 0 : 1;
    const qsizetype most = v.args.size();
    if (most == 0)
        return noArguments(v.name);
    if (most == 1)
        return Tr::tr("%1 带1个参数").arg(v.name);
    if (least == most)
        return Tr::tr("%1 带%2个参数").arg(v.name).arg(most);
    return Tr::tr("%1 带%2或%3个参数").arg(v.name).arg(least).arg(most);
}

QString prepare(const Command &c, const ModelEntry &m, const VerbSpec &v, Prepared *p)
{
    QString why, text;
    if (v.local && c.port)
        return Tr::tr("%1 处理文件，不带 --port").arg(v.name);
    if (!v.local && !c.port)
        return portNeeded();
    if (c.port && !(why = checkValue(portSpec, QStringLiteral("--port"), *c.port, {}, &p->port)).isEmpty())
        return why;

    p->call.address = m.address;
    if (c.addr) {
        if (!(why = checkValue(addrSpec, QStringLiteral("--addr"), *c.addr, {}, &text)).isEmpty())
            return why;
        p->call.address = text.toLongLong();
    }
    p->call.baud = m.baud;
    if (c.baud) {
        if (!(why = checkValue(baudSpec, QStringLiteral("--baud"), *c.baud, m.rates, &text)).isEmpty())
            return why;
        p->call.baud = text.toInt();
    }
    p->lineBaud = v.lineBaud > 0 ? v.lineBaud : p->call.baud;

    if (c.watch && !v.watch)
        return Tr::tr("%1 没有 %2").arg(v.name, QStringLiteral("--watch"));
    // A verb may take --period as its own (the pause of a multi-unit pass).
    const auto ownPeriod = std::find_if(v.options.cbegin(), v.options.cend(),
                                        [](const OptionSpec &o) { return o.name == QLatin1String("--period"); });
    if (c.period && !c.watch && ownPeriod != v.options.cend()) {
        if (!(why = checkValue(ownPeriod->value, ownPeriod->name, *c.period, {}, &text)).isEmpty())
            return why;
        p->call.values.insert(ownPeriod->name, text);
    } else if (c.period && !c.watch) {
        return Tr::tr("%1 需要 %2").arg(QStringLiteral("--period"), QStringLiteral("--watch"));
    }
    p->periodMs = m.periodMs;
    if (c.period) {
        if (!(why = checkValue(periodSpec, QStringLiteral("--period"), *c.period, {}, &text)).isEmpty())
            return why;
        p->periodMs = text.toInt();
    }

    if (c.rates && !v.isSearch())
        return Tr::tr("%1 没有 %2").arg(v.name, QStringLiteral("--rates"));
    if (v.isSearch()) {
        const QList<int> offered = busscan::searchRates(m);
        QList<int> asked = offered;
        if (c.rates) {
            asked.clear();
            for (const QString &r : c.rates->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (!(why = checkValue(baudSpec, QStringLiteral("--rates"), r, offered, &text)).isEmpty())
                    return why;
                asked << text.toInt();
            }
            if (asked.isEmpty())
                return ratesNeeded();
        }
        // In the model's order, as the panel ticks them.
        for (int r : offered)
            if (asked.contains(r))
                p->rates << r;
        if (p->rates.size() > 1 && isTcpPortName(p->port))
            return tcpOneRate();
    }

    for (auto it = c.options.cbegin(); it != c.options.cend(); ++it) {
        const OptionSpec *option = nullptr;
        for (const OptionSpec &o : v.options)
            if (o.name == it.key())
                option = &o;
        if (!option)
            return Tr::tr("%1 没有 %2").arg(v.name, it.key());
        if (!(why = checkValue(option->value, it.key(), it.value(), m.rates, &text)).isEmpty())
            return why;
        p->call.values.insert(it.key(), text);
    }
    for (const OptionSpec &o : v.options)
        if (o.required && !c.options.contains(o.name))
            return Tr::tr("%1 需要 %2").arg(v.name, o.name);

    const QStringList given = c.words.mid(2);
    if (given.size() > v.args.size())
        return countText(v);
    // A number outside its argument's range is first put to the verb's own check, which
    // holds the panel's text for the rule (a limit, an alarm threshold), so that a rule
    // says one thing whatever the value.
    QString rangeWhy;
    for (qsizetype i = 0; i < v.args.size(); ++i) {
        const ArgSpec &a = v.args[i];
        const QString subject = v.args.size() == 1 ? v.name : v.name + ' ' + a.name;
        if (i >= given.size()) {
            if (a.optional)
                break;
            return needs(subject, a);
        }
        std::optional<long long> outside;
        if (!(why = checkValue(a, subject, given[i], m.rates, &text, &outside)).isEmpty()) {
            if (!outside)
                return why;
            if (rangeWhy.isEmpty())
                rangeWhy = why;
            text = QString::number(*outside);
        }
        p->call.values.insert(a.name, text);
    }
    if (v.check && !(why = v.check(p->call)).isEmpty())
        return why;
    return rangeWhy;
}

// ---- running ----

int runOnce(const Output &o, const Prepared &p, const VerbSpec &v)
{
    if (v.local)
        return report(o, v.local(p.call), {});
    VerbCall call = p.call;
    // A long download prints its rows as they come, so that a script sees them at once and
    // an interrupted one has shown what it read; JSON keeps them for its one object.
    const bool streamed = v.stoppable && !o.json && !v.rowKeys.isEmpty();
    if (v.stoppable) {
        catchInterrupts();
        call.job.stopRequested = [] { return g_interrupted.load(); };
        if (streamed)
            call.job.onRow = [](const Values &row) { line(stdout, pairs(row)); };
    }
    auto port = openPort(p.port, p.lineBaud);
    const OpResult r = port ? v.run(*port, call) : portFailure();
    return report(o, r, {v.rowKeys.isEmpty() || streamed ? nullptr : &r.rows, {}});
}

// Reads until interrupted, one result per tick, as a panel's polling does. A port that
// goes away is tried again once a second; until it is back each tick says so.
int runWatch(const Output &o, const Prepared &p, const VerbSpec &v)
{
    auto port = openPort(p.port, p.lineBaud);
    if (!port)
        return report(o, portFailure());
    catchInterrupts();
    int good = 0, failed = 0, code = Good;
    QElapsedTimer sinceReopen;
    do {
        QElapsedTimer tick;
        tick.start();
        if (!port && sinceReopen.elapsed() >= 1000) {
            sinceReopen.restart();
            port = openPort(p.port, p.lineBaud);
        }
        OpResult r = portGoneFailure();
        if (port) {
            r = v.run(*port, p.call);
            if (!port->isUsable()) {
                port.reset();
                sinceReopen.start();
                if (!r.ok())
                    r = portGoneFailure();
            }
        }
        r.ok() ? ++good : ++failed;
        code = report(o, r, {v.rowKeys.isEmpty() ? nullptr : &r.rows, std::pair{good, failed}});
        // A gone port fails at once; at a short period that would be a flood of lines.
        const int period = port ? p.periodMs : std::max(p.periodMs, 100);
        while (!g_interrupted && tick.elapsed() < period) {
            const int ms = int(std::min<qint64>(20, period - tick.elapsed()));
            // A late reply that comes meanwhile is seen when it comes.
            if (port)
                port->idle(ms);
            else
                QThread::msleep(ulong(ms));
        }
    } while (!g_interrupted);
    return code;
}

int runSearch(const Output &o, const Prepared &p, const VerbSpec &v)
{
    catchInterrupts();
    SearchFlag flag;
    SearchStep last;
    const QByteArray progress = v.search.progress.toUtf8();
    const SearchEnd end = runParamSearch(p.port, p.rates, v.search.probe, flag, [&](const SearchStep &s) {
        last = s;
        if (s.kind == SearchStep::Progress)
            line(stderr, QString::asprintf(progress.constData(), s.baud, s.address));
        // Looked at after each probe: once interrupted, no further probe goes out.
        if (g_interrupted)
            flag.running = false;
    });
    switch (end) {
    case SearchEnd::Found:
        return report(o, OpResult::good(QString::asprintf(Tr::tr("产品参数为：波特率%d地址%d").toUtf8().constData(),
                                                          last.baud, last.address),
                                        {{QStringLiteral("baud"), QString::number(last.baud)},
                                         {QStringLiteral("address"), QString::number(last.address)}}));
    case SearchEnd::NotFound: return report(o, OpResult::failed(Tr::tr("未搜索到参数,请检查接线!!!")));
    case SearchEnd::PortError: return report(o, portFailure());
    case SearchEnd::Stopped: return report(o, OpResult::failed(Tr::tr("已经停止搜索参数")));
    }
    return ExchangeFailed;
}

// ---- scan ----

// The plan of `vlmctl scan`, checked before the port opens.
QString prepareScan(const Command &c, QString *port, busscan::Plan *plan)
{
    QString why, text;
    if (!c.port)
        return portNeeded();
    if (!(why = checkValue(portSpec, QStringLiteral("--port"), *c.port, {}, port)).isEmpty())
        return why;
    if (c.words.size() > 1)
        return noArguments(QStringLiteral("scan"));
    if (c.baud || c.addr || c.watch || c.period || !c.options.isEmpty())
        return Tr::tr("scan 只带 --rates、--models、--from、--to 和 --margin");
    if (c.scanModels) {
        for (const QString &w : c.scanModels->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const ModelEntry *m = findModel(w);
            if (!m)
                return unknownModel(w);
            if (!busscan::scannableModels().contains(m))
                return Tr::tr("%1 没有可用于扫描的搜索").arg(m->word);
            if (!plan->models.contains(m))
                plan->models << m;
        }
        if (plan->models.isEmpty())
            return modelsNeeded();
    } else {
        plan->models = busscan::scannableModels();
    }
    QList<int> offered;
    for (const ModelEntry *m : plan->models)
        for (int r : busscan::searchRates(*m))
            if (!offered.contains(r))
                offered << r;
    std::sort(offered.begin(), offered.end());
    plan->rates = offered;
    if (c.rates) {
        plan->rates.clear();
        for (const QString &r : c.rates->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!(why = checkValue(baudSpec, QStringLiteral("--rates"), r, offered, &text)).isEmpty())
                return why;
            if (!plan->rates.contains(text.toInt()))
                plan->rates << text.toInt();
        }
        if (plan->rates.isEmpty())
            return ratesNeeded();
    }
    if (plan->rates.size() > 1 && isTcpPortName(*port))
        return tcpOneRate();
    if (c.from) {
        if (!(why = checkValue(addrSpec, QStringLiteral("--from"), *c.from, {}, &text)).isEmpty())
            return why;
        plan->from = text.toInt();
    }
    if (c.to) {
        if (!(why = checkValue(addrSpec, QStringLiteral("--to"), *c.to, {}, &text)).isEmpty())
            return why;
        plan->to = text.toInt();
    }
    if (plan->from > plan->to)
        return Tr::tr("--from 不能大于 --to");
    if (c.margin) {
        if (!(why = checkValue(marginSpec, QStringLiteral("--margin"), *c.margin, {}, &text)).isEmpty())
            return why;
        plan->marginMs = text.toInt();
    }
    return {};
}

Values hitRow(const busscan::Hit &h)
{
    return {{QStringLiteral("model"), h.word()},
            {QStringLiteral("address"), QString::number(h.address)},
            {QStringLiteral("baud"), QString::number(h.baud)}};
}

int runScan(const Output &o, const QString &port, const busscan::Plan &plan)
{
    catchInterrupts();
    SearchFlag flag;
    QList<Values> rows;
    const busscan::Step::Kind end = busscan::run(port, plan, flag, [&](const busscan::Step &s) {
        if (s.kind == busscan::Step::Progress)
            line(stderr, QStringLiteral("scan %1 baud address %2, probes %3/%4, time left %5:%6")
                             .arg(s.baud)
                             .arg(s.address)
                             .arg(s.probesDone)
                             .arg(s.probesTotal)
                             .arg(s.msLeft / 60000)
                             .arg(s.msLeft / 1000 % 60, 2, 10, QLatin1Char('0')));
        for (const busscan::Hit &h : s.hits) {
            rows << hitRow(h);
            // As it is found: a script reading the text sees each device at once.
            if (!o.json)
                line(stdout, pairs(rows.last()));
        }
        if (g_interrupted)
            flag.running = false;
    });
    if (end == busscan::Step::PortError)
        return report(o, portFailure());
    const QString found = QStringLiteral("%1 found").arg(rows.size());
    OpResult r = end == busscan::Step::Stopped ? OpResult::failed(QStringLiteral("scan stopped, ") + found)
                 : rows.isEmpty()              ? OpResult::failed(QStringLiteral("no device found"))
                                               : OpResult::good(QStringLiteral("scan done, ") + found);
    r.values = {{QStringLiteral("found"), QString::number(rows.size())}};
    return report(o, r, {o.json ? &rows : nullptr, {}});
}

// ---- listings ----

int listModels(const Output &o)
{
    QList<Values> rows;
    for (const ModelEntry *m : models()) {
        QStringList verbs;
        for (const VerbSpec &v : m->verbs)
            verbs << v.name;
        rows.append({{QStringLiteral("model"), m->word},
                     {QStringLiteral("name"), m->title},
                     {QStringLiteral("baud"), QString::number(m->baud)},
                     {QStringLiteral("address"), QString::number(m->address)},
                     {QStringLiteral("verbs"), verbs.join(',')}});
    }
    print(o, OpResult::good(), {&rows, {}});
    return Good;
}

int listPorts(const Output &o)
{
    QList<Values> rows;
    for (const PortChoice &c : portChoices())
        rows.append({{QStringLiteral("port"), c.path}});
    print(o, OpResult::good(), {&rows, {}});
    return Good;
}

// ---- checking a whole command line ----

// What a command line asks for once checked; nothing has been opened yet.
struct Checked
{
    enum Kind { Help, Version, Listing, Scan, Verb };
    Kind kind = Verb;
    QString refusal;  // empty: it may run
    QString port;     // scan
    busscan::Plan plan;
    const ModelEntry *model = nullptr;
    const VerbSpec *verb = nullptr;
    Prepared prepared;
    int gapMs = 0;  // --gap; 0: the line's default
};

Checked checkCommand(const Command &c)
{
    Checked k;
    if (c.help || c.version) {
        k.kind = c.help ? Checked::Help : Checked::Version;
        return k;
    }
    if (!c.error.isEmpty()) {
        k.refusal = c.error;
        return k;
    }
    if (c.gap) {
        QString text;
        k.refusal = checkValue(gapSpec, QStringLiteral("--gap"), *c.gap, {}, &text);
        if (!k.refusal.isEmpty())
            return k;
        k.gapMs = text.toInt();
    }
    const QString first = c.words.value(0);
    if (first == QLatin1String("models") || first == QLatin1String("ports")) {
        k.kind = Checked::Listing;
        if (c.words.size() > 1)
            k.refusal = noArguments(first);
        return k;
    }
    if (first == QLatin1String("scan")) {
        k.kind = Checked::Scan;
        k.refusal = prepareScan(c, &k.port, &k.plan);
        return k;
    }
    if (c.scanModels || c.from || c.to || c.margin)
        k.refusal = Tr::tr("--models、--from、--to 和 --margin 只用于 scan");
    else if (c.words.isEmpty())
        k.refusal = Tr::tr("需要型号和命令（见 vlmctl --help）");
    else if (!(k.model = findModel(first)))
        k.refusal = unknownModel(first);
    else if (c.words.size() < 2)
        k.refusal = Tr::tr("%1 需要一个命令（见 vlmctl %1 --help）").arg(k.model->word);
    else if (!(k.verb = k.model->verb(c.words[1])))
        k.refusal = Tr::tr("%1 没有命令 %2").arg(k.model->word, c.words[1]);
    else
        k.refusal = prepare(c, *k.model, *k.verb, &k.prepared);
    return k;
}

}  // namespace

int run(const QStringList &args)
{
    // Before the first text is read: tables keep the texts they were built with.
    QString langError;
    applyLanguage(languageArgument(args, &langError).value_or(systemLanguage()));
    const Command c = parse(args);
    const Checked k = checkCommand(c);
    if (k.kind == Checked::Help) {
        line(stdout, helpText(c.words));
        return Good;
    }
    if (k.kind == Checked::Version) {
        line(stdout, QStringLiteral("vlmctl " VLM_VERSION));
        return Good;
    }
    const Output o{c.json, c.trace};
    if (!k.refusal.isEmpty())
        return refuse(o, k.refusal);
    if (!langError.isEmpty())
        return refuse(o, langError);
    if (c.trace)
        QLoggingCategory::setFilterRules(QStringLiteral("vlm.traffic.debug=true"));
    if (k.gapMs > 0) {
        const QString port = k.kind == Checked::Scan ? k.port : k.prepared.port;
        if (!port.isEmpty())
            setLineGapMs(port, k.gapMs);
    }

    switch (k.kind) {
    case Checked::Listing: return c.words[0] == QLatin1String("models") ? listModels(o) : listPorts(o);
    case Checked::Scan: return runScan(o, k.port, k.plan);
    default: break;
    }
    if (k.verb->isSearch())
        return runSearch(o, k.prepared, *k.verb);
    if (c.watch)
        return runWatch(o, k.prepared, *k.verb);
    return runOnce(o, k.prepared, *k.verb);
}

QString check(const QStringList &args)
{
    const Command c = parse(args);
    const Checked k = checkCommand(c);
    if (k.kind == Checked::Help)
        helpText(c.words);  // built, not printed: it reads every verb of the model table
    return k.refusal;
}

}  // namespace vlm::ctl

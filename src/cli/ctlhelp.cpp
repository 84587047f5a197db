/*
 * Builds vlmctl's usage texts from the model table, so the verbs, defaults and value ranges shown
 * come from each model's entries. helpText picks one model's page when any word names a model,
 * else the general page, which ends with one line per model. A model page gives each verb's
 * synopsis, then its summary, fixed line rate, watch period, value ranges from valueHelp, search
 * rates from busscan::searchRates and value and row keys shortened by keyList. joinRates is public
 * so that the help and the refusals list rates alike.
 */
#include "cli/ctlhelp.h"

#include "devices/busscan.h"
#include "devices/modeltable.h"

#include <QRegularExpression>

// The usage texts, built from the model table so that a new verb or model shows by itself.
namespace vlm::ctl {

QString joinRates(const QList<int> &rates)
{
    // Rates are listed in the order given, without sorting or removing duplicates; an empty list
    // gives an empty string.
    QStringList s;
    for (int r : rates)
        s << QString::number(r);
    return s.join(QStringLiteral(", "));
}

namespace {

// "B1", "B2", ... "B6" reads better as "B1..B6".
QString keyList(const QStringList &keys)
{
    // Splits a key into a prefix ending in a non-digit and its trailing digits; a key of digits
    // alone, or one with no trailing digits, does not match and is always listed on its own.
    static const QRegularExpression numbered(QStringLiteral("^(.*\\D)(\\d+)$"));
    QStringList out;
    // Each pass consumes the run of keys from i to j, so every key is output exactly once and i
    // never moves backwards.
    for (qsizetype i = 0; i < keys.size();) {
        const auto first = numbered.match(keys[i]);
        qsizetype j = i;
        // A run grows while the next key has the same prefix and its number is exactly one more
        // per step: for B1, B2, B3, at j = 1 the key B3 must have number 1 + 2 = 3. A gap (B1, B3)
        // or a descending key ends the run.
        while (first.hasMatch() && j + 1 < keys.size()) {
            const auto next = numbered.match(keys[j + 1]);
            if (!next.hasMatch() || next.captured(1) != first.captured(1)
                || next.captured(2).toLongLong() != first.captured(2).toLongLong() + (j + 1 - i))
                break;
            ++j;
        }
        // Only runs of three or more collapse: "B1, B2" stays as it is, while "B1, B2, B3" becomes
        // "B1..B3", since j - i = 2.
        if (j - i >= 2) {
            out << keys[i] + QStringLiteral("..") + keys[j];
        } else {
            for (qsizetype k = i; k <= j; ++k)
                out << keys[k];
        }
        i = j + 1;
    }
    return out.join(QStringLiteral(", "));
}

QString synopsis(const VerbSpec &v)
{
    // Positional arguments come first and optional ones are bracketed. Flags show their name
    // alone, valued options show their name and value name, and only required options go
    // unbracketed. The watch and search extras are appended last.
    QStringList parts{v.name};
    for (const ArgSpec &a : v.args)
        parts << (a.optional ? '[' + a.name + ']' : a.name);
    for (const OptionSpec &o : v.options) {
        const QString s = o.value.kind == ArgKind::Flag ? o.name : o.name + ' ' + o.value.name;
        parts << (o.required ? s : '[' + s + ']');
    }
    if (v.watch)
        parts << QStringLiteral("[--watch [--period MS]]");
    if (v.isSearch())
        parts << QStringLiteral("[--rates LIST]");
    return parts.join(' ');
}

QString valueHelp(const ArgSpec &a, const QList<int> &rates)
{
    switch (a.kind) {
    // The range uses the argument's own min and max, both included: min 0 and max 255 read
    // "0..255".
    case ArgKind::Integer: return QStringLiteral("%1..%2").arg(a.min).arg(a.max);
    // Baud values list the model's rates, not the search's narrower list.
    case ArgKind::Baud: return joinRates(rates);
    case ArgKind::Choice: return a.choices.join(QStringLiteral(", "));
    case ArgKind::Decimal: return QStringLiteral("a decimal number");
    case ArgKind::Text: return QStringLiteral("text");
    case ArgKind::File: return QStringLiteral("a file path");
    // A flag takes no value, so it falls through to an empty string; modelHelp never asks for a
    // flag's value help.
    case ArgKind::Flag: break;
    }
    return {};
}

QString modelHelp(const ModelEntry &m)
{
    const QString indent = QStringLiteral("      ");
    QStringList out;
    // The model's word stands where the general usage has MODEL, with the global options before
    // it.
    out << QStringLiteral("%1: vlmctl [--json] [--trace] --port P [--baud B] [--addr A] %2 VERB [ARGS]")
               .arg(m.title, m.word);
    out << QStringLiteral("  --baud B: %1 (default %2)").arg(joinRates(m.rates)).arg(m.baud);
    out << QStringLiteral("  --addr A: 0..255 (default %1)").arg(m.address);
    out << QString() << QStringLiteral("verbs:");
    for (const VerbSpec &v : m.verbs) {
        out << QStringLiteral("  ") + synopsis(v);
        if (!v.summary.isEmpty())
            out << indent + v.summary;
        // A verb with a lineBaud above zero sends at that rate regardless of --baud; zero or less
        // means it follows the line rate.
        if (v.lineBaud > 0)
            out << indent + QStringLiteral("Goes out at %1 baud, whatever --baud says.").arg(v.lineBaud);
        if (v.watch)
            out << indent + QStringLiteral("--watch: again every MS ms (default %1) until interrupted").arg(m.periodMs);
        // A choice argument named exactly by its choices joined with '|' (an argument "on|off"
        // whose choices are on and off) gets no value line, since the synopsis already shows every
        // choice.
        for (const ArgSpec &a : v.args)
            if (a.kind != ArgKind::Choice || a.name != a.choices.join('|'))
                out << indent + a.name + QStringLiteral(": ") + valueHelp(a, m.rates);
        for (const OptionSpec &o : v.options)
            if (o.value.kind != ArgKind::Flag)
                out << indent + o.name + ' ' + o.value.name + QStringLiteral(": ") + valueHelp(o.value, m.rates);
        // Search verbs list the rates busscan::searchRates gives: the search's own list when it
        // has one, else the model's rates.
        if (v.isSearch())
            out << indent
                    + QStringLiteral("--rates LIST: some of %1, comma separated (default all)")
                          .arg(joinRates(busscan::searchRates(m)));
        if (!v.keys.isEmpty())
            out << indent + QStringLiteral("values: ") + keyList(v.keys);
        if (!v.rowKeys.isEmpty())
            out << indent + QStringLiteral("rows: ") + keyList(v.rowKeys);
    }
    return out.join('\n');
}

QString generalHelp()
{
    QStringList out;
    out << QStringLiteral(
        "usage: vlmctl [--json] [--trace] --port P [--baud B] [--addr A] MODEL VERB [ARGS] [VERB OPTIONS]\n"
        "       vlmctl ports | models | --help | --version | MODEL --help\n"
        "       vlmctl [--json] --port P scan [--rates LIST] [--models LIST] [--from A] [--to B] [--margin MS]\n"
        "\n"
        "Runs one device operation of a panel on a serial line and prints its result.\n"
        "\n"
        "  --port P       the serial port: /dev/ttyUSB0, COM3, a simulator's link; a name with\n"
        "                 a '/' is a path (relative to this folder unless it starts with '/'),\n"
        "                 a bare name is /dev/NAME when that exists, else ./NAME\n"
        "  --baud B       line rate (default: the model panel's, see MODEL --help)\n"
        "  --addr A       device address 0..255 (default: the model panel's)\n"
        "  --json         one JSON object per result: {\"status\": \"ok\"|\"failed\"|\"refused\"|\"port\",\n"
        "                 \"message\": ..., \"values\": {...}}, with \"good\" and \"failed\" under --watch\n"
        "  --trace        every exchange's bytes and each operation's verdict on standard error\n"
        "  --watch        repeat a read, one result per tick, until SIGINT or SIGTERM\n"
        "  --period MS    time between ticks of --watch (default: the model panel's)\n"
        "  --gap MS       the longest pause inside a reply before it counts as broken off,\n"
        "                 10..5000 (default 100; 300 on a tcp:// line, for network jitter)\n"
        "  --rates LIST   search: the rates to try, comma separated (default: all the model offers)\n"
        "  --lang L       messages in en (English) or zh (Chinese); default: the locale's\n"
        "                 language, English for en, Chinese for any other (C included);\n"
        "                 the JSON keys and the values read stay as they are\n"
        "  --help         this text; MODEL --help shows the model's verbs and defaults\n"
        "\n"
        "  ports          the serial ports of this machine\n"
        "  models         the model words with their defaults and verbs\n"
        "  scan           every device on the line: at each rate (9600, 19200, 4800, 2400 first)\n"
        "                 and address one read-only probe per frame family, and the models'\n"
        "                 own probes only where a family answers; one row (model, address,\n"
        "                 baud) per device as it is found; models that answer alike and that\n"
        "                 no read tells apart are all named, joined by \"/\" (\"em45b/em45\");\n"
        "                 model=modbus: a Modbus device that answers the Modbus read but none\n"
        "                 of the models' probes (with every Modbus model chosen);\n"
        "                 progress, probes done and time left on standard error;\n"
        "                 --models LIST (default all), --from A --to B (default 0..255),\n"
        "                 --rates LIST (default all the models offer), --margin MS: the\n"
        "                 device's turnaround allowed on top of the request's line time\n"
        "                 (default 20; slower devices are left to their model's search)\n"
        "\n"
        "models:");
    // One line per model from the model table, in its order, with its verbs' names.
    for (const ModelEntry *m : models()) {
        QStringList verbs;
        for (const VerbSpec &v : m->verbs)
            verbs << v.name;
        // The negative field widths left-align and pad the word to 10 and the title to 14
        // characters; a longer word or title is not cut, only shifts the columns.
        out << QStringLiteral("  %1 %2 %3").arg(m->word, -10).arg(m->title, -14).arg(verbs.join(QStringLiteral(", ")));
    }
    out << QStringLiteral(
        "\n"
        "Results go to standard output, one line each: the status unless ok, the message, then\n"
        "key=value pairs. Progress, traces and usage errors go to standard error. A long download\n"
        "or transfer stopped by SIGINT or SIGTERM ends its exchange and prints what it read\n"
        "(status failed, exit 1); in text its rows come as they are read.\n"
        "Each option may be given once: a repeated option, or one whose value is missing or is\n"
        "another option (--lang --port P), is refused (exit 2).\n"
        "exit codes: 0 good, 1 the exchange failed, 2 refused input or usage, 3 the port could not be opened");
    return out.join('\n');
}

}  // namespace

// The first word in the list that findModel accepts selects the page, wherever it stands, so "em45
// --help" and "--help em45" give the same text; when no word matches, the general text comes back.
QString helpText(const QStringList &words)
{
    for (const QString &w : words)
        if (const ModelEntry *m = findModel(w))
            return modelHelp(*m);
    return generalHelp();
}


}  // namespace vlm::ctl

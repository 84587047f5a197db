#pragma once
#include "devices/opresult.h"
#include "link/paramsearch.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace vlm {

class ComPort;

// What an argument or an option value holds. The command line checks every value against
// its kind before a port is opened, so that a typing mistake never reaches a device.
enum class ArgKind {
    Integer,  // a whole number within [min, max]
    Decimal,  // a decimal number as typed in the panel ("0.53"), handed on as text
    Choice,   // one of `choices`, any case; handed on as written in `choices`
    Baud,     // one of the model's offered rates
    Text,     // any non-empty text
    File,     // a file path
    Flag,     // options only: no value
};

struct ArgSpec
{
    QString name;  // as help shows it: "N", "B", "MODE", "on|off", "FILE"
    ArgKind kind = ArgKind::Integer;
    long long min = 0;  // Integer
    long long max = 0;
    QStringList choices;    // Choice
    bool optional = false;  // trailing arguments only
    // A check beyond the kind (a date's form, an access code); the refusal text, or empty.
    std::function<QString(const QString &value)> check;
};

inline ArgSpec makeArg(const QString &name, ArgKind kind)
{
    ArgSpec a;
    a.name = name;
    a.kind = kind;
    return a;
}
inline ArgSpec integerArg(const QString &name, long long min, long long max)
{
    ArgSpec a = makeArg(name, ArgKind::Integer);
    a.min = min;
    a.max = max;
    return a;
}
inline ArgSpec choiceArg(const QString &name, const QStringList &choices)
{
    ArgSpec a = makeArg(name, ArgKind::Choice);
    a.choices = choices;
    return a;
}
inline ArgSpec baudArg(const QString &name = QStringLiteral("B")) { return makeArg(name, ArgKind::Baud); }
inline ArgSpec decimalArg(const QString &name) { return makeArg(name, ArgKind::Decimal); }
inline ArgSpec textArg(const QString &name) { return makeArg(name, ArgKind::Text); }
inline ArgSpec fileArg(const QString &name = QStringLiteral("FILE")) { return makeArg(name, ArgKind::File); }

// A verb's own option: "--save FILE", "--code CODE", "--print-mode".
struct OptionSpec
{
    QString name;   // with its dashes
    ArgSpec value;  // kind Flag for an option without a value
    bool required = false;
};

// The checked input of one verb. Arguments are found by their name, options by theirs
// ("--save"); a flag that was given holds an empty text.
struct VerbCall
{
    long long address = 0;  // --addr, or the panel's
    int baud = 0;           // --baud, or the panel's
    QMap<QString, QString> values;
    JobControl job;  // a stoppable verb's: stop between exchanges, rows as they come

    bool has(const QString &name) const { return values.contains(name); }
    QString text(const QString &name) const { return values.value(name); }
    long long integer(const QString &name) const { return values.value(name).toLongLong(); }
};

// A device operation over an open port.
using VerbOp = std::function<OpResult(ComPort &port, const VerbCall &call)>;

// What makes a verb a search for an unknown device's rate and address.
struct SearchSpec
{
    SearchProbe probe;
    FrameFamily family = FrameFamily::Modbus;
    QString progress;   // the model's own progress wording: "%d" rate, then "%d" address
    QList<int> rates;   // empty: the model's offered rates
};

struct VerbSpec
{
    QString name;     // "read", "set-address"
    QString summary;  // one line of help
    QList<ArgSpec> args;
    QList<OptionSpec> options;
    VerbOp run;             // unused by a search
    // A verb on files alone (a saved group): takes no --port and runs instead of `run`.
    std::function<OpResult(const VerbCall &)> local;
    int lineBaud = 0;       // the verb always goes out at this rate (0: --baud)
    bool watch = false;     // may repeat with --watch
    // A long download or transfer: SIGINT/SIGTERM end it between exchanges (VerbCall::job)
    // and what it has read is reported.
    bool stoppable = false;
    SearchSpec search;      // set for a search
    QStringList keys;       // value keys, for help
    QStringList rowKeys;    // keys of each row of a list, for help
    // A check across arguments (one needs another); the refusal text, or empty.
    std::function<QString(const VerbCall &)> check;

    bool isSearch() const { return bool(search.probe); }
};

// A verb that runs one operation and yields `keys`.
inline VerbSpec makeVerb(const QString &name, const QString &summary, VerbOp run, const QStringList &keys = {})
{
    VerbSpec v;
    v.name = name;
    v.summary = summary;
    v.run = std::move(run);
    v.keys = keys;
    return v;
}

// The verbs most models share, worded alike in every model's help.
using AddressOp = std::function<OpResult(ComPort &, long long address, long long newAddress)>;
using BaudOp = std::function<OpResult(ComPort &, long long address, int baud)>;
// `refusal`: the panel's text for a new address it refuses (empty when fine); without one
// the command line's own range text says it.
VerbSpec setAddressVerb(AddressOp op, std::function<QString(long long newAddress)> refusal = {});
// `lineBaud`: the rate the command always goes out at (0: --baud).
VerbSpec setBaudVerb(BaudOp op, int lineBaud = 0);
VerbSpec searchVerb(SearchProbe probe, const QString &progress, FrameFamily family);

// One model as the command line (and its help) knows it: its word, its panel's initial
// choices and its verbs.
struct ModelEntry
{
    QString word;      // the model word on the command line, lower case: "kx310v63"
    QString title;     // the panel's caption: "KX310(V63.1)"
    QList<int> rates;  // offered rates, ascending
    int baud = 9600;   // the panel's initial rate and address
    long long address = 0;
    int periodMs = 500;  // the panel's initial polling period
    QList<VerbSpec> verbs;

    const VerbSpec *verb(const QString &name) const;
};

// An entry with its word, caption, rates and panel defaults; the verbs come after.
ModelEntry modelEntry(const QString &word, const QString &title, const QList<int> &rates, int baud,
                      long long address, int periodMs);

// Every model, in the device menu's order.
const QList<const ModelEntry *> &models();
// Any case; nullptr when there is no such model.
const ModelEntry *findModel(const QString &word);

}  // namespace vlm

/*
 * Turns the logger's command line into LogOptions, or into text and an exit code.
 * parse_log_command_line registers every option with QCommandLineParser and returns early for a
 * parse error, --help or --version. It then checks the options one at a time and returns the first
 * problem as a single line through wrong(). Speeds and function names are checked against the
 * lists that PComm and Instrument give, and the error text lists those same values.
 */
#include "log_options.h"

#include "instrument/instrument.h"
#include "link/network_answer.h"
#include "link/pcomm.h"
#include "publish/mqtt_publisher.h"

#include <QCommandLineParser>
#include <QFile>

#include <cmath>

namespace {

// The %1 is filled with the default journal folder when --help is given.
const char kUsage[] =
    "Usage: telvane-log (--serial DEVICE [--speed BPS] | --udp ADDRESS:PORT) [--function NAME]\n"
    "                   [--count N] [--duration SECONDS] [--journal-dir DIR | --no-journal]\n"
    "                   [--mqtt URL [--mqtt-ca FILE]] [--quiet] [--help] [--version]\n"
    "\n"
    "Logs the readings of the bench data logger without a window: it opens the link,\n"
    "identifies the instrument, sets its function when asked and reads continuously. Every\n"
    "reading goes to the session journal and, unless --quiet, to standard output as a row of\n"
    "comma-separated values (the header row first); status goes to standard error. It ends\n"
    "after --count readings or --duration seconds, or on SIGINT or SIGTERM.\n"
    "\n"
    "  --serial DEVICE      the instrument's serial device, such as /dev/ttyUSB0\n"
    "  --speed BPS          its speed: 1200, 1800, 2400, 4800, 7200, 9600 (default), 19200,\n"
    "                       38400, 56000, 57600 or 115200\n"
    "  --udp ADDRESS:PORT   the instrument on the network, such as 192.168.1.25:5025\n"
    "  --function NAME      DCV, ACV, DCA, ACA, DCmA, ACmA, RES, FRE, TCK, TCJ, PT100 or PT1000\n"
    "  --count N            stop after N readings\n"
    "  --duration SECONDS   stop after this many seconds\n"
    "  --journal-dir DIR    the folder of the session journals\n"
    "                       (default: %1)\n"
    "  --no-journal         keep no journal\n"
    "  --mqtt URL           publish every reading: mqtt://[USER[:PASSWORD]@]HOST[:PORT][/PREFIX]\n"
    "                       or mqtts://...; the password may come from TELVANE_MQTT_PASSWORD\n"
    "  --mqtt-ca FILE       the certificate authority for mqtts://\n"
    "  --quiet              write no readings to standard output\n"
    "  --help               show this text\n"
    "  --version            show the version\n";

// Every error carries no options, the program name as a prefix and exit code 2.
LogCommandLine wrong(const QString& line) {
    return {std::nullopt, QStringLiteral("telvane-log: ") + line, 2};
}

// Gives the speed of every rate code from kFirstRateCode to kLastRateCode, joined for error
// messages.
QString speed_list() {
    QStringList speeds;
    for (int code = PComm::kFirstRateCode; code <= PComm::kLastRateCode; ++code)
        speeds << QString::number(PComm::rate_speed(code));
    return speeds.join(QStringLiteral(", "));
}

QString function_list() {
    QStringList names;
    for (const char* name : Instrument::function_names())
        names << QString::fromLatin1(name);
    return names.join(QStringLiteral(", "));
}

} // namespace

LogCommandLine parse_log_command_line(const QStringList& arguments,
                                      const QString& default_journal_dir) {
    QCommandLineParser p;
    // With this mode a single-dash word such as -count is read as --count.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption serial(QStringLiteral("serial"), {}, QStringLiteral("DEVICE"));
    const QCommandLineOption speed(QStringLiteral("speed"), {}, QStringLiteral("BPS"));
    const QCommandLineOption udp(QStringLiteral("udp"), {}, QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption function(QStringLiteral("function"), {}, QStringLiteral("NAME"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"));
    const QCommandLineOption duration(QStringLiteral("duration"), {}, QStringLiteral("SECONDS"));
    const QCommandLineOption journal_dir(QStringLiteral("journal-dir"), {}, QStringLiteral("DIR"));
    const QCommandLineOption no_journal(QStringLiteral("no-journal"));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"), {}, QStringLiteral("URL"));
    const QCommandLineOption mqtt_ca(QStringLiteral("mqtt-ca"), {}, QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    p.addOptions({serial, speed, udp, function, count, duration, journal_dir, no_journal, mqtt,
                  mqtt_ca, quiet, help, version});
    // An unknown option, or one without its value, ends here with the parser's own text.
    if (!p.parse(arguments))
        return wrong(p.errorText());
    // --help is checked before --version and before the checks below, so --help with otherwise
    // wrong options still prints the usage.
    if (p.isSet(help))
        return {std::nullopt, QString::fromLatin1(kUsage).arg(default_journal_dir), 0};
    if (p.isSet(version))
        return {std::nullopt, QStringLiteral("telvane-log " TELVANE_VERSION), 0};
    if (!p.positionalArguments().isEmpty())
        return wrong(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments()[0]));
    // An option given twice would leave one of the two unused without a word.
    for (const QCommandLineOption* o :
         {&serial, &speed, &udp, &function, &count, &duration, &journal_dir, &mqtt, &mqtt_ca})
        if (p.values(*o).size() > 1)
            return wrong(QStringLiteral("--%1 is given more than once").arg(o->names()[0]));

    // o starts from the defaults of LogOptions: speed item 5, no count or duration limit, no
    // function, and not quiet.
    LogOptions o;
    // Exactly one of --serial and --udp is required. Both set or both unset is an error, and the
    // message says which of the two it was.
    if (p.isSet(serial) == p.isSet(udp))
        return wrong(p.isSet(serial) ? QStringLiteral("give --serial or --udp, not both")
                                     : QStringLiteral("give --serial DEVICE or --udp ADDRESS:PORT "
                                                      "(see --help)"));
    if (p.isSet(serial)) {
        o.serial = p.value(serial);
        if (o.serial.isEmpty())
            return wrong(QStringLiteral("--serial needs a device, such as /dev/ttyUSB0"));
        if (p.isSet(speed)) {
            const QString text = p.value(speed);
            // Starts at -1 so that text matching no speed in the list is caught below. The index
            // counts from the first rate code, so kFirstRateCode gives 0.
            o.speed_index = -1;
            for (int code = PComm::kFirstRateCode; code <= PComm::kLastRateCode; ++code)
                if (text == QString::number(PComm::rate_speed(code)))
                    o.speed_index = code - PComm::kFirstRateCode;
            if (o.speed_index < 0)
                return wrong(
                    QStringLiteral("--speed '%1' is not one of %2").arg(text, speed_list()));
        }
    } else {
        // --speed with --udp is refused rather than ignored.
        if (p.isSet(speed))
            return wrong(QStringLiteral("--speed is for a serial link only"));
        const QString text = p.value(udp);
        // The port range is checked here too, so an address that parses but has port 0 is refused.
        const NetworkAnswer a = parse_network_answer(text);
        if (!a.ok() || a.ip.trimmed().isEmpty() || a.port < 1 || a.port > 65535)
            return wrong(QStringLiteral("--udp '%1' is not an address and port such as "
                                        "192.168.1.25:5025")
                             .arg(text));
        // The canonical form of the address is kept, not the text as typed.
        o.udp_ip = a.canonical_ip;
        o.udp_port = a.port;
    }
    if (p.isSet(function)) {
        const QString name = p.value(function);
        // The name is compared without regard to case, and the known spelling is stored:
        // --function dcma keeps DCmA.
        for (const char* known : Instrument::function_names())
            if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
                o.function = QString::fromLatin1(known);
        if (o.function.isEmpty())
            return wrong(
                QStringLiteral("--function '%1' is not one of %2").arg(name, function_list()));
    }
    if (p.isSet(count)) {
        bool ok = false;
        // toLongLong fails on text that is not a whole number, such as 2.5 or an empty value. 0
        // and negative numbers parse, and the check below refuses them.
        o.count = p.value(count).toLongLong(&ok);
        if (!ok || o.count < 1)
            return wrong(QStringLiteral("--count '%1' is not a number of readings, 1 or more")
                             .arg(p.value(count)));
    }
    if (p.isSet(duration)) {
        bool ok = false;
        // Fractions are allowed, so 0.5 means half a second. The isfinite check refuses infinity
        // or NaN in case the text parses as one.
        o.duration = p.value(duration).toDouble(&ok);
        // Beyond a hundred years the timer's milliseconds would overflow.
        if (!ok || !std::isfinite(o.duration) || o.duration <= 0 || o.duration > 3.15e9)
            return wrong(QStringLiteral("--duration '%1' is not a number of seconds greater than 0")
                             .arg(p.value(duration)));
    }
    // Both at once contradict each other, so the combination is an error rather than one of them
    // winning.
    if (p.isSet(journal_dir) && p.isSet(no_journal))
        return wrong(QStringLiteral("give --journal-dir or --no-journal, not both"));
    // With neither option the default folder is used. With --no-journal, journal_dir stays empty,
    // which means no journal.
    if (p.isSet(journal_dir)) {
        o.journal_dir = p.value(journal_dir);
        if (o.journal_dir.isEmpty())
            return wrong(QStringLiteral("--journal-dir needs a folder"));
    } else if (!p.isSet(no_journal)) {
        o.journal_dir = default_journal_dir;
    }
    // A certificate authority without --mqtt would go unused, so it is refused.
    if (p.isSet(mqtt_ca) && !p.isSet(mqtt))
        return wrong(QStringLiteral("--mqtt-ca is for --mqtt only"));
    if (p.isSet(mqtt)) {
        o.mqtt_url = p.value(mqtt);
        // check_url returns an empty string for an acceptable address, and a reason otherwise.
        const std::string reason = MqttPublisher::check_url(o.mqtt_url.toStdString());
        if (!reason.empty())
            // The address may hold a password: it is not repeated.
            return wrong(QStringLiteral("--mqtt: ") + QString::fromStdString(reason));
        // Empty when --mqtt-ca is not given. In that case the file check below is skipped, because
        // the isSet test comes before the open.
        o.mqtt_ca = p.value(mqtt_ca);
        // Read only when the connection is made: a file that is missing or unreadable to this
        // user would otherwise show as a TLS error in the status, again every second.
        if (QFile ca(o.mqtt_ca); p.isSet(mqtt_ca) && !ca.open(QIODevice::ReadOnly))
            return wrong(QStringLiteral("--mqtt-ca '%1': %2").arg(o.mqtt_ca, ca.errorString()));
    }
    // When every check has passed, the options go out with empty text and exit code 0.
    o.quiet = p.isSet(quiet);
    return {o, {}, 0};
}

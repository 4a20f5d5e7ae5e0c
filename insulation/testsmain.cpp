// kx740r-tests: the insulation tests of a session journal as CSV on standard output, one line
// per test, with marks, ratios, temperature correction and verdict. Exit status 0; 2 with one
// line on standard error when the file cannot be read or an option is wrong.
#include "csvline.h"
#include "insulationcriteria.h"
#include "temperaturecorrection.h"
#include "testcsv.h"
#include "testfinder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "kx740r-tests: " << message << '\n';
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kx740r-tests"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the insulation tests in a session journal and prints one CSV line per test."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("journal"), QStringLiteral("Session journal (CSV)."));
    const QCommandLineOption temperature(QStringLiteral("temperature"),
                                         QStringLiteral("Insulation temperature in \u00B0C (-40..150)."),
                                         QStringLiteral("C"));
    const QCommandLineOption reference(QStringLiteral("reference"),
                                       QStringLiteral("Reference temperature, 40 (default) or 20 \u00B0C."),
                                       QStringLiteral("40|20"), QStringLiteral("40"));
    const QCommandLineOption ratedKv(QStringLiteral("rated-kv"),
                                     QStringLiteral("Rated line-to-line voltage of the machine in kV."),
                                     QStringLiteral("KV"), QStringLiteral("0"));
    const QCommandLineOption winding(
        QStringLiteral("winding"),
        QStringLiteral("Winding: old (before about 1970, field windings, others; "
                       "default), form (form-wound), random (random-wound)."),
        QStringLiteral("old|form|random"), QStringLiteral("old"));
    const QCommandLineOption thermalClass(
        QStringLiteral("class"), QStringLiteral("Thermal class A, B, F or H."), QStringLiteral("A|B|F|H"));
    const QCommandLineOption until(
        QStringLiteral("until"),
        QStringLiteral("Judge each test as it stood at this elapsed time and add the early PI estimate."),
        QStringLiteral("SECONDS"));
    parser.addOptions({temperature, reference, ratedKv, winding, thermalClass, until});
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail(QStringLiteral("give one journal file (see --help)"));

    InsulationCriteria::Conditions conditions;
    bool ok = false;
    const double referenceC = parser.value(reference).toDouble(&ok);
    if (!ok || (referenceC != 40.0 && referenceC != 20.0))
        return fail(QStringLiteral("--reference is 40 or 20"));
    if (parser.isSet(temperature)) {
        const double t = parser.value(temperature).toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("--temperature takes a number of \u00B0C"));
        conditions.correction = TemperatureCorrection(t, referenceC);
        // Out of range is no usage error: every verdict says why it is incomplete.
        if (!conditions.correction.isValid())
            QTextStream(stderr) << "kx740r-tests: " << conditions.correction.error() << ": no correction\n";
    }
    conditions.ratedKv = parser.value(ratedKv).toDouble(&ok);
    if (!ok || conditions.ratedKv < 0.0)
        return fail(QStringLiteral("--rated-kv takes a voltage in kV"));
    const QString w = parser.value(winding);
    if (w == QLatin1String("old"))
        conditions.winding = InsulationCriteria::Winding::Old;
    else if (w == QLatin1String("form"))
        conditions.winding = InsulationCriteria::Winding::Form;
    else if (w == QLatin1String("random"))
        conditions.winding = InsulationCriteria::Winding::Random;
    else
        return fail(QStringLiteral("--winding is old, form or random"));
    if (parser.isSet(thermalClass)) {
        const QString c = parser.value(thermalClass).toUpper();
        if (c == QLatin1String("A"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::A;
        else if (c == QLatin1String("B"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::B;
        else if (c == QLatin1String("F"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::F;
        else if (c == QLatin1String("H"))
            conditions.thermalClass = InsulationCriteria::ThermalClass::H;
        else
            return fail(QStringLiteral("--class is A, B, F or H"));
    }
    double untilSeconds = TestCsv::kNoUntil;
    if (parser.isSet(until)) {
        untilSeconds = parser.value(until).toDouble(&ok);
        if (!ok || untilSeconds < 0.0)
            return fail(QStringLiteral("--until takes a number of seconds"));
    }

    QFile file(args.first());
    if (QFileInfo(file.fileName()).isDir())
        return fail(QStringLiteral("cannot read %1: it is a folder").arg(file.fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    TestFinder finder;
    int entries = 0;
    int skipped = 0;
    if (!finder.readJournal(&file, &entries, &skipped))
        return fail(QStringLiteral("%1 is not a session journal (%2 lines not understood)")
                        .arg(file.fileName())
                        .arg(skipped));
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));

    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const bool withEstimate = parser.isSet(until);
    out.write(CsvLine::join(TestCsv::header(withEstimate)));
    const QVector<InsulationTest>& tests = finder.tests();
    for (int i = 0; i < tests.size(); ++i)
        out.write(CsvLine::join(TestCsv::fields(i + 1, tests.at(i), conditions, untilSeconds)));
    out.flush();
    return 0;
}

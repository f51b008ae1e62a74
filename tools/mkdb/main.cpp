// tessarine-mkdb: builds the program's database from the idiom collection.
//
//   tessarine-mkdb SOURCE.json OUTPUT.db [--key KEY]
//
// Exit status 0 on success, 1 when the collection has problems or the database cannot be written
// (each problem on its own line of the error output), 2 on a wrong command line.
#include "DatabaseBuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

void printTo(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarine-mkdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds Tessarine's database from the idiom collection, with every story enciphered."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("The idiom collection (JSON)."));
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("The database file to write."));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("The story key (default %1).")
                                           .arg(QLatin1String(DatabaseBuilder::defaultKey)),
                                       QStringLiteral("key"), QLatin1String(DatabaseBuilder::defaultKey));
    parser.addOption(keyOption);

    const QString name = QCoreApplication::applicationName();
    if (!parser.parse(QCoreApplication::arguments())) {
        printTo(stderr, QStringLiteral("%1: %2").arg(name, parser.errorText()));
        printTo(stderr, parser.helpText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printTo(stdout, parser.helpText());
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        printTo(stderr, QStringLiteral("%1: expected a source and an output file").arg(name));
        printTo(stderr, parser.helpText());
        return 2;
    }

    const QStringList problems = DatabaseBuilder::build(arguments.at(0), arguments.at(1), parser.value(keyOption));
    for (const QString &problem : problems)
        printTo(stderr, QStringLiteral("%1: %2").arg(name, problem));
    return problems.isEmpty() ? 0 : 1;
}

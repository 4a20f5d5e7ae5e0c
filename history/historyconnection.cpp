#include "historyconnection.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Lets callers pass a null error pointer and still fail in one return statement.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Turns %XX escapes back into characters, e.g. "a%40b" becomes "a@b", so user names, passwords and
// database names may hold '@', ':' or '/'.
QString decode(const QString& part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Accepts 1 to 65535 only; on failure *port is left untouched, so the -1 default survives.
bool parsePort(const QString& text, int* port)
{
    bool ok = false;
    const int p = text.toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return false;
    *port = p;
    return true;
}

} // namespace

bool HistoryConnection::parse(const QString& url, HistoryConnection* connection, QString* error)
{
    HistoryConnection c;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        QString path = url.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2); // sqlite:///abs/path
        if (path.isEmpty())
            return fail(error, QStringLiteral("\"%1\" names no file").arg(url));
        c.engine = Engine::SQLite;
        c.sqlitePath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        *connection = c;
        return true;
    }

    QString rest;
    // rest stays a null QString when no scheme matches, which is how the check below recognises an
    // unknown scheme.
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (url.startsWith(QLatin1String(scheme)))
            rest = url.mid(int(qstrlen(scheme)));
    }
    if (rest.isNull())
        return fail(error, QStringLiteral("\"%1\" is neither sqlite:PATH nor postgresql://…").arg(url));
    c.engine = Engine::PostgreSQL;

    // The query is cut off first so that a '/' or '@' inside it is not taken for the path or the
    // user info.
    QString query;
    const int q = rest.indexOf('?');
    if (q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
    }
    const int slash = rest.indexOf('/');
    const QString authority = slash >= 0 ? rest.left(slash) : rest;
    if (slash >= 0)
        c.database = decode(rest.mid(slash + 1));

    QString hostPort = authority;
    // lastIndexOf keeps the host after the final '@': "u:p@ss@host" gives user "u", password
    // "p@ss" and host "host".
    const int at = authority.lastIndexOf('@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        const int colon = userInfo.indexOf(':');
        c.user = decode(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            c.password = decode(userInfo.mid(colon + 1));
    }
    // A comma would be libpq's list of several hosts; the message uses toDisplayString so no
    // password is echoed.
    if (hostPort.contains(','))
        return fail(error,
                    QStringLiteral("\"%1\": several hosts are not supported").arg(c.toDisplayString()));
    QString portText;
    // Brackets keep an IPv6 address's colons apart from the port: "[::1]:5433" gives host "::1"
    // and port 5433. A bracketed host is not percent-decoded.
    if (hostPort.startsWith('[')) { // [IPv6]:port
        const int close = hostPort.indexOf(']');
        if (close < 0)
            return fail(error, QStringLiteral("unclosed '[' in the host"));
        c.host = hostPort.mid(1, close - 1);
        if (hostPort.mid(close + 1).startsWith(':'))
            portText = hostPort.mid(close + 2);
    } else {
        // "db.local:5432" splits at the last colon into host and port; without a colon the whole
        // text is the host.
        const int colon = hostPort.lastIndexOf(':');
        c.host = decode(colon >= 0 ? hostPort.left(colon) : hostPort);
        if (colon >= 0)
            portText = hostPort.mid(colon + 1);
    }
    if (!portText.isEmpty() && !parsePort(portText, &c.port))
        return fail(error, QStringLiteral("\"%1\" is not a port").arg(portText));

    // host, port, dbname, user and password in the query are read after the URI's body and so
    // override it; every other key is passed through as a libpq option.
    for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf('=');
        // eq <= 0 refuses a pair without '=' as well as one with an empty key such as "=x".
        if (eq <= 0)
            return fail(error, QStringLiteral("\"%1\" is not key=value").arg(pair));
        const QString key = decode(pair.left(eq));
        const QString value = decode(pair.mid(eq + 1));
        if (key == QLatin1String("host")) {
            c.host = value;
        } else if (key == QLatin1String("port")) {
            if (!parsePort(value, &c.port))
                return fail(error, QStringLiteral("\"%1\" is not a port").arg(value));
        } else if (key == QLatin1String("dbname")) {
            c.database = value;
        } else if (key == QLatin1String("user")) {
            c.user = value;
        } else if (key == QLatin1String("password")) {
            c.password = value;
        } else {
            // Qt hands these to libpq split at ';' and spaces; libpq names are plain words.
            static const QString kUnsafe = QStringLiteral("; '\\\t\n\r");
            const auto unsafe = [](const QString& s) {
                for (QChar ch : s) {
                    if (kUnsafe.contains(ch))
                        return true;
                }
                // An empty value is refused as well, so "sslmode=" does not reach libpq.
                return s.isEmpty();
            };
            if (unsafe(key) || unsafe(value))
                return fail(
                    error,
                    QStringLiteral("the option \"%1\" holds a character that cannot be passed on").arg(key));
            c.options << key + '=' + value;
        }
    }
    *connection = c;
    return true;
}

// The path follows the application name in force at call time.
QString HistoryConnection::embeddedDefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/history.sqlite");
}

HistoryConnection HistoryConnection::embeddedDefault()
{
    HistoryConnection c;
    c.engine = Engine::SQLite;
    c.sqlitePath = embeddedDefaultPath();
    return c;
}

QString HistoryConnection::toDisplayString() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("sqlite:") + sqlitePath;
    QString s = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        s += user + '@';
    const bool socket = host.startsWith('/');
    if (!socket)
        s += host.contains(':') ? '[' + host + ']' : host;
    if (port > 0 && !socket)
        s += ':' + QString::number(port);
    s += '/' + database;
    QStringList query;
    if (socket) {
        query << QStringLiteral("host=") + host;
        if (port > 0)
            query << QStringLiteral("port=") + QString::number(port);
    }
    query += options;
    if (!query.isEmpty())
        s += '?' + query.join('&');
    return s;
}

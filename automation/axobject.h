#pragma once

#if defined(KX_ACTIVEQT)

#include <QAxObject>

// On Windows the spreadsheet application itself answers, through ActiveQt.
using AxObject = QAxObject;

#else

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class AxDispatch;

// Client side of an automation object, with the calling surface of ActiveQt's QAxObject:
// setControl picks a server by name from AxServerRegistry, dynamicCall calls methods and writes
// or reads properties, querySubObject wraps the objects the server hands out, and property
// writes through QObject::setProperty reach the server. Unknown members give an invalid
// variant or a null sub-object, never an exception.
class AxObject : public QObject
{
    Q_OBJECT
public:
    explicit AxObject(QObject* parent = nullptr);
    explicit AxObject(const QString& control, QObject* parent = nullptr);
    ~AxObject() override;

    // Starts the named server; false when no server of that name could be started.
    bool setControl(const QString& control);
    QString control() const;
    // Drops the server object; the wrapper is null afterwards.
    void clear();
    bool isNull() const;

    // A name with a parameter list calls a method; a bare name with one argument writes that
    // property, without arguments reads it. Like QAxBase, "SetX(...)" with one argument falls
    // back to writing property X when the server has no such method. Trailing invalid variants
    // are not passed.
    QVariant dynamicCall(const char* function, const QVariant& var1 = QVariant(),
                         const QVariant& var2 = QVariant(), const QVariant& var3 = QVariant(),
                         const QVariant& var4 = QVariant(), const QVariant& var5 = QVariant(),
                         const QVariant& var6 = QVariant(), const QVariant& var7 = QVariant(),
                         const QVariant& var8 = QVariant());
    // A new wrapper, owned by this object, for the object the server returns; null when it
    // returns none.
    AxObject* querySubObject(const char* name, const QVariant& var1 = QVariant(),
                             const QVariant& var2 = QVariant(), const QVariant& var3 = QVariant(),
                             const QVariant& var4 = QVariant(), const QVariant& var5 = QVariant(),
                             const QVariant& var6 = QVariant(), const QVariant& var7 = QVariant(),
                             const QVariant& var8 = QVariant());

signals:
    // A call the server refused, as ActiveQt reports a COM exception.
    void exception(int code, const QString& source, const QString& desc, const QString& help);

protected:
    bool event(QEvent* e) override;

private:
    AxObject(std::shared_ptr<AxDispatch> dispatch, QObject* parent);

    std::shared_ptr<AxDispatch> m_dispatch;
    QString m_control;
};

#endif

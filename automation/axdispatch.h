#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantList>

#include <memory>

// One object of an automation server, as the client wrapper sees it. Members are addressed by
// the text the caller wrote ("SaveAs(const QString &,int)", "Value"); the server decides what it
// answers to. Nothing here throws: an unknown member or unfitting arguments is a refusal.
class AxDispatch
{
public:
    virtual ~AxDispatch();

    // Calls a method or reads a property. *ok is false when the member is unknown or the
    // arguments do not fit; the result is then invalid.
    virtual QVariant invoke(const QByteArray& function, const QVariantList& args, bool* ok) = 0;
    // Writes a property; false when there is no such writable property or the value is refused.
    virtual bool put(const QByteArray& property, const QVariant& value) = 0;
    // The object that a property or method yields, or null.
    virtual std::shared_ptr<AxDispatch> query(const QByteArray& function, const QVariantList& args) = 0;

    // "SaveAs(const QString &,int)" -> "SaveAs"; a name without parentheses comes back trimmed.
    static QByteArray memberName(const QByteArray& function);
    // Automation member names are matched without regard to case.
    static bool isMember(const QByteArray& function, const char* name);

    // Argument readers with the strictness of the servers here: a number parameter takes a
    // number (integral for int), a flag takes a bool or an integer, a text takes a string.
    static bool intArgument(const QVariant& v, int* out);
    static bool boolArgument(const QVariant& v, bool* out);
    static bool stringArgument(const QVariant& v, QString* out);
};

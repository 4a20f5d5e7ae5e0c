/*
 * Static helpers behind AxDispatch: member-name trimming and case-blind matching, and strict
 * readers that turn a QVariant argument into an int, bool or QString, or refuse it.
 */
#include "axdispatch.h"

#include <climits>

AxDispatch::~AxDispatch() = default;

QByteArray AxDispatch::memberName(const QByteArray& function)
{
    const int paren = function.indexOf('(');
    return (paren < 0 ? function : function.left(paren)).trimmed();
}

bool AxDispatch::isMember(const QByteArray& function, const char* name)
{
    return qstricmp(memberName(function).constData(), name) == 0;
}

bool AxDispatch::intArgument(const QVariant& v, int* out)
{
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Every number type is read through double, so 3.0 passes as 3, while 2.5 and values
        // beyond the int range are refused.
        if (d != double(qint64(d)) || d < double(INT_MIN) || d > double(INT_MAX))
            return false;
        *out = int(d);
        return true;
    }
    default:
        return false;
    }
}

bool AxDispatch::boolArgument(const QVariant& v, bool* out)
{
    if (v.userType() == QMetaType::Bool) {
        *out = v.toBool();
        return true;
    }
    int i = 0;
    // A flag takes the same integral numbers, with any non-zero value counting as true; a string
    // such as "true" is refused.
    if (!intArgument(v, &i))
        return false;
    *out = i != 0;
    return true;
}

bool AxDispatch::stringArgument(const QVariant& v, QString* out)
{
    if (v.userType() != QMetaType::QString)
        return false;
    *out = v.toString();
    return true;
}

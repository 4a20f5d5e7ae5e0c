/*
 * Gives an AxDispatch the calling surface of QAxObject. setControl obtains the dispatch from
 * AxServerRegistry, and dynamicCall routes each call to put or invoke. querySubObject wraps each
 * dispatch it gets back in a child wrapper, and event forwards dynamic property writes. Dispatch
 * ownership is shared through shared_ptr.
 */
#include "axobject.h"

#include "axdispatch.h"
#include "axserverregistry.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>

namespace {
QVariantList leadingValid(std::initializer_list<const QVariant*> vars)
{
    QVariantList args;
    for (const QVariant* v : vars) {
        // Arguments stop at the first invalid variant, so (1, invalid, 3) passes only [1].
        if (!v->isValid())
            break;
        args << *v;
    }
    return args;
}
} // namespace

AxObject::AxObject(QObject* parent) : QObject(parent) {}

AxObject::AxObject(const QString& control, QObject* parent) : QObject(parent)
{
    setControl(control);
}

AxObject::AxObject(std::shared_ptr<AxDispatch> dispatch, QObject* parent)
    : QObject(parent), m_dispatch(std::move(dispatch))
{
}

AxObject::~AxObject() = default;

bool AxObject::setControl(const QString& control)
{
    // Clearing first means a failed setControl leaves a null wrapper with an empty control name.
    clear();
    m_dispatch = AxServerRegistry::create(control);
    if (m_dispatch)
        m_control = control;
    return m_dispatch != nullptr;
}

QString AxObject::control() const
{
    return m_control;
}

void AxObject::clear()
{
    m_dispatch.reset();
    m_control.clear();
}

bool AxObject::isNull() const
{
    return !m_dispatch;
}

QVariant AxObject::dynamicCall(const char* function, const QVariant& var1, const QVariant& var2,
                               const QVariant& var3, const QVariant& var4, const QVariant& var5,
                               const QVariant& var6, const QVariant& var7, const QVariant& var8)
{
    if (!m_dispatch || !function)
        return QVariant();
    const QByteArray text(function);
    const QVariantList args = leadingValid({&var1, &var2, &var3, &var4, &var5, &var6, &var7, &var8});
    const bool hasParameterList = text.contains('(');

    // A bare name with one argument is tried as a property write first; only when the server
    // refuses it does the call go on to invoke.
    if (!hasParameterList && args.size() == 1) {
        if (m_dispatch->put(text.trimmed(), args.first()))
            return QVariant();
    }
    bool ok = false;
    const QVariant result = m_dispatch->invoke(text, args, &ok);
    if (ok)
        return result;
    const QByteArray name = AxDispatch::memberName(text);
    // "SetVisible(bool)" with false becomes a write of "Visible"; the size check leaves a bare
    // "Set" alone.
    if (hasParameterList && args.size() == 1 && name.size() > 3 && name.startsWith("Set") &&
        m_dispatch->put(name.mid(3), args.first()))
        return QVariant();
    // DISP_E_MEMBERNOTFOUND, the code ActiveQt passes on for an unknown or refused member.
    emit exception(int(0x80020003u), m_control,
                   QStringLiteral("%1 was refused").arg(QString::fromLatin1(text)), QString());
    return QVariant();
}

AxObject* AxObject::querySubObject(const char* name, const QVariant& var1, const QVariant& var2,
                                   const QVariant& var3, const QVariant& var4, const QVariant& var5,
                                   const QVariant& var6, const QVariant& var7, const QVariant& var8)
{
    if (!m_dispatch || !name)
        return nullptr;
    const QVariantList args = leadingValid({&var1, &var2, &var3, &var4, &var5, &var6, &var7, &var8});
    std::shared_ptr<AxDispatch> sub = m_dispatch->query(QByteArray(name), args);
    if (!sub)
        return nullptr;
    // Parented to this wrapper, the sub-object is deleted with it; built by the private
    // constructor, it has no control name, so its exceptions carry an empty source.
    return new AxObject(std::move(sub), this);
}

bool AxObject::event(QEvent* e)
{
    // Property writes through QObject::setProperty land here as dynamic properties.
    if (e->type() == QEvent::DynamicPropertyChange && m_dispatch) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        // The value is read back from the dynamic property just set, and the event is consumed
        // instead of passed on to QObject::event.
        m_dispatch->put(name, property(name.constData()));
        return true;
    }
    return QObject::event(e);
}

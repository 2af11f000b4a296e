// Property binding: copies a named published property of one object into a named
// published property of another whenever the source reports a change, and persists single
// control properties under a key in the settings. Everything is addressed by name.
#pragma once

#include "Kiv.Binding.Base.h"

#include <QMetaProperty>
#include <QStringList>

class TPropertyBinding;

// A binding record that can bring its target up to date.
class TBindInfo : public TSourceBindInfo
{
public:
    using TSourceBindInfo::TSourceBindInfo;
    // Main thread; raises what the converter or a setter raises.
    virtual void UpdateTarget() = 0;
};

// One property-to-property binding. Neither object is owned.
class TPropertyBindInfo : public TBindInfo
{
public:
    TPropertyBindInfo(QObject* source, const QString& sourcePropertyName, QObject* target,
                      const QString& targetPropertyName);

    [[nodiscard]] QObject* Target() const noexcept { return FTarget; }
    [[nodiscard]] const void* TargetKey() const noexcept { return FTargetKey; }
    [[nodiscard]] const QString& TargetPropertyName() const noexcept { return FTargetPropertyName; }
    // The target's class when the binding was made, for diagnostics.
    [[nodiscard]] const QString& OriginalTargetClassName() const noexcept { return FOriginalTargetClassName; }

    // True for the source and for the target.
    [[nodiscard]] bool References(const void* key) const override;
    // When the dying object is the one the last update pushed into the target, and the
    // target still holds it, the target property is set to nil.
    void ClearObjectReferences(const void* key) override;
    // Copies through the converter of the property pair; an object-valued source is
    // remembered and announced when it is destroyed.
    void UpdateTarget() override;

private:
    QObject* FTarget;
    const void* FTargetKey;
    QString FTargetPropertyName;
    const void* FLastValue = nullptr; // key of the object last taken from the source
    QString FOriginalTargetClassName;
};

// One persisted property: every change of the source is written into the binding's list
// of persisted values under the key.
class TPersistBindInfo : public TBindInfo
{
public:
    TPersistBindInfo(QObject* source, const QString& sourcePropertyName, const QString& key,
                     TPropertyBinding& owner);

    [[nodiscard]] const QString& Key() const noexcept { return FKey; }
    // Numbers in decimal, Booleans, enumerations and sets by name; a value without a text
    // form stores the empty text, which removes the key.
    void UpdateTarget() override;

private:
    QString FKey;
    TPropertyBinding& FOwner;
};

// The binding component; one process-wide instance is PropertyBinding(). Objects are never
// owned. Main thread only.
class TPropertyBinding : public TObject
{
public:
    TPropertyBinding();
    ~TPropertyBinding() override;

    // Binds source.sourcePropertyName to target.targetPropertyName and copies the value at
    // once. changeEvent names a published TNotifyEvent property of the source through which
    // it reports changes (empty when it announces them as INotifyPropertyChanged or not at
    // all). Raises EBindingException before changing anything when a property is missing.
    void Add(QObject* source, const QString& sourcePropertyName, QObject* target,
             const QString& targetPropertyName, const QString& changeEvent = {});
    // Removes that binding; when the source has no binding left, its observer and change
    // event are released (changeEvent must be the one given to Add).
    void Remove(QObject* source, const QString& sourcePropertyName, QObject* target,
                const QString& targetPropertyName, const QString& changeEvent = {});
    // Restores the property from the value stored under key (when there is one) and stores
    // it again after every change.
    void Persist(QObject* source, const QString& sourcePropertyName, const QString& key,
                 const QString& changeEvent = {});
    // Drops every binding in which the object is source or target; change events and
    // observer lists are left as they are.
    void RemoveBindingsForObject(const QObject* object);

    // The change-event handler plugged into bound control events.
    void ComponentChange(TObject* sender);
    // Updates the bindings of sender's property (all of sender's for an empty name), the
    // most recently made first.
    void UpdateTargets(const TObject* sender, const QString& propertyName);

    // The persisted values, key=value lines.
    [[nodiscard]] const QStringList& PersistedPropertiesList() const noexcept { return FPersistedProperties; }
    // Stores value under key (the empty value removes it) and hands the list to the
    // settings when it changed.
    void SetPersistedValue(const QString& key, const QString& value);
    // How many binding records exist.
    [[nodiscard]] int BindingCount() const;
    // Whether any binding has the object as source or target.
    [[nodiscard]] bool Names(const QObject* object) const;

private:
    void PropertyChanged(TObject* sender, const QString& propertyName);
    void ObjectDestroyed(TObject* object);
    void Subscribe(QObject* source, const QString& changeEvent);
    void HookChangeEvent(QObject* source, const QString& eventName);
    void UnhookChangeEvent(QObject* source, const QString& eventName);
    void PersistedPropertiesChange();

    TOwned<TBindInfoList> FBindInfos;
    QStringList FPersistedProperties;
    bool FPersistedPropertiesLoaded = false;
};

// The published property of that name (letter case ignored, no paths); EBindingException
// "Property %s does not exist in class %s" when there is none.
[[nodiscard]] QMetaProperty ResolveBoundProperty(const QObject* object, const QString& propertyName);

// The process-wide binding; null outside the module's life.
[[nodiscard]] TPropertyBinding* PropertyBinding();

// Module steps: create and free PropertyBinding(). Main thread.
void InitializePropertyBinding();
void FinalizePropertyBinding();

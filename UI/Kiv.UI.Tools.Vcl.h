// Small helpers views share: a nested busy cursor, and control captions and hints read and
// written through published properties, so the helpers need no widget class.
#pragma once

#include <QObject>
#include <QString>

// The hint parts of one control, kept as its child object "KivHintParts".
class TKivHintParts : public QObject
{
    Q_OBJECT

public:
    explicit TKivHintParts(QObject* parent = nullptr) : QObject(parent) {}

    QString HintName;
    QString Description;
};

// Marks object and its descendants as being destroyed and drops every binding naming
// them: forms and panels call it first in their destructors. Main thread.
void MarkDestroying(QObject* object);
// Not null and not being destroyed.
[[nodiscard]] bool IsUsableComponent(const QObject* object);

// The published string "Caption" without its hot-key markers ("&&" gives "&"); empty when
// the object has none.
[[nodiscard]] QString GetControlCaption(const QObject* control);
// The published "Hint", else the toolkit's tool tip; SetControlHint writes the same one.
[[nodiscard]] QString GetControlHint(const QObject* control);
void SetControlHint(QObject* control, const QString& hint);
// Keeps hintName and description as the control's hint parts (one child, however often
// called) and updates its hint.
void SetHintParts(QObject* control, const QString& hintName, const QString& description);
// Sets the hint to ComposeToolTip() of the hint parts and "ShowHint" to whether it is not
// empty, each only when it differs. Answers whether the control has hint parts.
bool UpdateControlHint(QObject* control);

// Shows the busy cursor while at least one BeginBusyCursor() is not yet ended; unbalanced
// EndBusyCursor() calls are ignored. Main thread.
void BeginBusyCursor();
void EndBusyCursor();
[[nodiscard]] int BusyCursorDepth();

// Module step: ends a busy cursor left open.
void FinalizeBusyCursor();

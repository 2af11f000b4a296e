// Re-running layout procedures when the layout metrics change: a view registers a plain
// procedure with its target, and the notifier calls it again after every change of the
// base units.
#pragma once

#include "Kiv.System.Services.h"

#include <QUuid>

class QObject;

// Lays out target: sizes and places its controls from the layout metrics.
using TControlAlignProc = void (*)(QObject* target);

class IUxGuideNotify : public IInterface
{
public:
    static inline const QUuid IID{"{78A4720C-424A-4BB8-A778-4F6A05120F57}"};

    // Runs proc(target) at once and keeps the pair; the same pair added twice runs twice.
    virtual void Add(QObject* target, TControlAlignProc proc) = 0;
    // Drops every kept pair of that target and procedure.
    virtual void Remove(QObject* target, TControlAlignProc proc) = 0;
};

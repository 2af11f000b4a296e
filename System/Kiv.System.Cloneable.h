// Lets a class copy what its published properties do not cover when reflection copies an
// object onto it, and take the whole copy as one change.
#pragma once

class TObject;

class ICopyProperties
{
public:
    virtual void CopyProperties(const TObject* source) = 0;

protected:
    ~ICopyProperties() = default;
};

// Reflection's copy runs between BeginUpdate and EndUpdate of a target that has them, so
// a target that reacts to every change (a table rebuilding its script) reacts once.
class IUpdateBracket
{
public:
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

protected:
    ~IUpdateBracket() = default;
};

// Lets a class copy what its published properties do not cover when reflection copies an
// object onto it.
#pragma once

class TObject;

class ICopyProperties
{
public:
    virtual void CopyProperties(const TObject* source) = 0;

protected:
    ~ICopyProperties() = default;
};

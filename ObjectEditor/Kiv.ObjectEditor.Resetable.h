// Objects that know their own default values: an edited object that implements this
// gets a Reset button on its sheet that asks before putting the defaults back.
#pragma once

class IResetable
{
public:
    // Puts every property back to its default value.
    virtual void Reset() = 0;

protected:
    ~IResetable() = default;
};

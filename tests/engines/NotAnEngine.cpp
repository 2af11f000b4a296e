// A real shared library with no engine entry points: the driver must refuse it.
extern "C" __attribute__((visibility("default"))) int dorvane_not_an_engine()
{
    return 0;
}

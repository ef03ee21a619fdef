// A stand-in upgrade library that offers only one of the exports.
extern "C" __attribute__((visibility("default"))) int JL_loadUfwData(const unsigned char*, int)
{
    return 0;
}

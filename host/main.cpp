#include "assets.h"
int main() { return host::siteAssets().empty() ? 1 : 0; }

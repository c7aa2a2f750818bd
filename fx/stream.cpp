// stream.cpp -- placeholder until the toolkit lands.
#include "fx/stream.h"

void drawImageStream() {}

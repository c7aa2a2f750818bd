// stream.h -- the stream of 350 additive flipbook layers flying towards the viewer.
#pragma once

void drawImageStream();

// Anchors DataTransform's virtual table in one object file.
#include "codec/data_transform.h"

DataTransform::~DataTransform() = default;

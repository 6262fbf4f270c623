// Anchors DataTransform's virtual table in one object file.
#include "extract/data_transform.h"

DataTransform::~DataTransform() = default;

#pragma once
// CAppPreviewView: the preview-and-export view. Only what the document reaches is here.

#include "app/CAppView.h"

class CAppPreviewView : public CAppView {};

#include "afx/Afx.h"
#include "resource.h"
int main(){return 0;}

#include "app/cinspectionapp.h"

int main(int argc, char **argv)
{
    CInspectionApp app(argc, argv);
    return app.InitInstance();
}

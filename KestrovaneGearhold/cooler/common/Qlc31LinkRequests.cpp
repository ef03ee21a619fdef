/*
 * Hands senders and receivers the same relay, whichever asks first.
 */
#include "Qlc31LinkRequests.h"

CQlc31LinkRequests* CQlc31LinkRequests::Instance()
{
    static auto* instance = new CQlc31LinkRequests; // never destroyed
    return instance;
}

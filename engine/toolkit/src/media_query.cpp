/*
 * Reads the view data from an enclosing MediaQuery, or defaults without one, and pads content
 * above the bottom inset.
 */
#include "toolkit/media_query.h"

namespace tk {

ViewData MediaQueryOf(BuildContext& context) {
  const MediaQuery* query = context.DependOn<MediaQuery>();
  return query ? query->data : ViewData{};
}

WidgetPtr SafeArea::Build(BuildContext& context) const {
  return Make<Padding>(EdgeInsets{0, 0, 0, MediaQueryOf(context).bottom_inset}, child_);
}

}  // namespace tk

import type { HttpResponse } from "@velorn/shared";
import { useEffect, useReducer } from "react";
import { preparedBodyOf, readyBodyOf } from "./body-preparation";
import type { PreparedBody } from "./prepared-body";

/** The response's prepared body; undefined while it is being made. */
export function usePreparedBody(response: HttpResponse): PreparedBody | undefined {
  // Only a body still being made draws the view again, once it is: one made at once is shown by the
  // render that brought its response, and drawing again for it would only repeat that render. No
  // body is held here, so a large one goes with its response and a new response never shows it.
  const [, madeBody] = useReducer((made: number) => made + 1, 0);
  useEffect(() => {
    if (readyBodyOf(response)) return;
    let current = true;
    void preparedBodyOf(response).then(() => {
      if (current) madeBody();
    });
    return () => {
      current = false;
    };
  }, [response]);
  return readyBodyOf(response);
}

import type { HttpResponse } from "@velorn/shared";
import { useEffect, useState } from "react";
import { preparedBodyOf, readyBodyOf } from "./body-preparation";
import type { PreparedBody } from "./prepared-body";

/** The response's prepared body; undefined while it is being made. */
export function usePreparedBody(response: HttpResponse): PreparedBody | undefined {
  const [shown, setShown] = useState(() => ({ response, body: readyBodyOf(response) }));
  useEffect(() => {
    let current = true;
    const body = readyBodyOf(response);
    if (body) setShown({ response, body });
    else {
      setShown({ response, body: undefined });
      void preparedBodyOf(response).then((made) => {
        if (current) setShown({ response, body: made });
      });
    }
    return () => {
      current = false;
    };
  }, [response]);
  // A new response never shows the old one's body, not even for the render before the effect runs.
  return shown.response === response ? shown.body : readyBodyOf(response);
}

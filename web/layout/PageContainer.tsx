import { ChevronRight } from "lucide-react";
import { Fragment, type ReactNode } from "react";
import { Link } from "react-router";
import { mergeClasses } from "../components/ui/mergeClasses";

export interface Breadcrumb {
  label: string;
  href?: string;
}

export interface PageContainerProps {
  children?: ReactNode;
  title?: string;
  description?: string;
  breadcrumbs?: Breadcrumb[];
  actions?: ReactNode;
  className?: string;
}

export function PageContainer({ children, title, description, breadcrumbs, actions, className }: PageContainerProps) {
  const hasHead = title !== undefined || breadcrumbs !== undefined;
  return (
    <div className={mergeClasses("h-full overflow-y-auto px-6 pb-6", className)}>
      {hasHead && (
        <div className="sticky top-0 z-10 flex items-start justify-between gap-4 bg-background py-4">
          <div className="min-w-0">
            {breadcrumbs && breadcrumbs.length > 0 && (
              <nav className="mb-1 flex items-center gap-1 text-sm text-muted-foreground">
                {breadcrumbs.map((crumb, i) => (
                  <Fragment key={i}>
                    {i > 0 && <ChevronRight className="size-3.5" />}
                    {crumb.href ? (
                      <Link to={crumb.href} className="hover:text-foreground">
                        {crumb.label}
                      </Link>
                    ) : (
                      <span className="font-medium text-foreground">{crumb.label}</span>
                    )}
                  </Fragment>
                ))}
              </nav>
            )}
            {title !== undefined && (
              <div className="inline-block">
                <h1 className="text-3xl font-bold">{title}</h1>
                <div className="mt-1 h-1 w-1/2 rounded-full bg-linear-to-r from-primary to-cyan" />
              </div>
            )}
            {description && <p className="mt-2 text-muted-foreground">{description}</p>}
          </div>
          {actions && <div className="flex shrink-0 items-center gap-2">{actions}</div>}
        </div>
      )}
      <div className="flex flex-col gap-6">{children}</div>
    </div>
  );
}
